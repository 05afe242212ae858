// The session rows follow the store in place: inserts, removals, moves and precise
// dataChanged, never a reset.

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <random>

#include "AgentViewsFixture.h"
#include "Agents/Sessions/AgentKindInfo.h"
#include "Harness/EventLoopWait.h"
#include "Notch/ClosedContent.h"
#include "Harness/QStringPrinters.h"

using nlohmann::json;
using Roles = SessionListModel::Roles;

namespace {

QList<int> rolesOf(const QList<QVariant>& dataChangedArguments) {
  return dataChangedArguments.at(2).value<QList<int>>();
}

QVariant roleOf(const SessionListModel& model, int row, int role) {
  return model.data(model.index(row), role);
}

TEST_F(AgentViewsTest, RowsFollowTheStoreWithoutReset) {
  QAbstractItemModelTester tester(&list(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(&list(), &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&list(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&list(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&list(), &QAbstractItemModel::rowsMoved);
  QSignalSpy empty(tab_.get(), &AgentsTabModel::isEmptyChanged);
  EXPECT_TRUE(tab_->isEmpty());

  for (const char* id : {"a", "b", "c"}) {
    clock_.advance(1000);
    send(AgentKind::claude, event("SessionStart", {{"cwd", std::string("/home/alice/") + id}}, id));
  }
  drainEvents();
  EXPECT_EQ(inserted.count(), 3);
  EXPECT_EQ(rowIDs(), (std::vector<QString>{"c", "b", "a"}));  // most recently updated first
  EXPECT_FALSE(tab_->isEmpty());
  EXPECT_EQ(empty.count(), 1);

  // A prompt makes "a" work: it moves to the top, in place.
  clock_.advance(1000);
  send(AgentKind::claude, event("UserPromptSubmit", {{"prompt", "fix it"}}, "a"));
  drainEvents();
  EXPECT_EQ(rowIDs(), (std::vector<QString>{"a", "c", "b"}));
  EXPECT_GE(moved.count(), 1);
  EXPECT_EQ(roleOf(list(), 0, Roles::BadgeRole), "working");
  EXPECT_EQ(roleOf(list(), 0, Roles::SubtitleRole), "\u203A fix it");

  // A permission request for "b" brings it above the working session, with its card.
  clock_.advance(1000);
  auto bridge = request(AgentKind::claude, "b", bashRequest());
  drainEvents();
  EXPECT_EQ(rowIDs(), (std::vector<QString>{"b", "a", "c"}));
  EXPECT_EQ(roleOf(list(), 0, Roles::BadgeRole), "needsYou");
  EXPECT_EQ(list().decisionsAt(0)->count(), 1);

  // Ending a session removes its row; dismissing another too.
  send(AgentKind::claude, event("SessionEnd", {}, "c"));
  drainEvents();
  EXPECT_EQ(rowIDs(), (std::vector<QString>{"b", "a"}));
  store_->dismiss(find(AgentKind::claude, "b"));
  drainEvents();
  EXPECT_EQ(rowIDs(), (std::vector<QString>{"a"}));
  EXPECT_TRUE(bridge->read().isEmptyReply());
  EXPECT_EQ(removed.count(), 2);
  EXPECT_EQ(resets.count(), 0);
}

// The rows are put in place one changed session at a time; after any mix of events, ties of
// time included, they are in the order a full sort of the store's sessions gives, and the
// closed island counts and names the working agents as a look at every session would.
TEST_F(AgentViewsTest, RowsKeepTheDisplayOrderThroughManyEvents) {
  QAbstractItemModelTester tester(&list(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Every step is checked against the full order, so no move may wait for the next interval.
  std::mt19937 random(7);
  const char* const kEvents[] = {"SessionStart", "UserPromptSubmit", "PreToolUse", "Stop",
                                 "SessionEnd", "Notification"};
  std::vector<std::unique_ptr<FakeBridge>> waiting;
  for (int step = 0; step < 600; ++step) {
    clock_.advance(std::uniform_int_distribution<int>(0, 1)(random) * 1000);
    const std::string id =
        std::string("s").append(std::to_string(std::uniform_int_distribution<int>(0, 24)(random)));
    const AgentKind agent = id.back() % 3 == 0 ? AgentKind::codex : AgentKind::claude;
    const int pick = std::uniform_int_distribution<int>(0, 6)(random);
    if (pick == 6) {
      waiting.push_back(request(agent, id, bashRequest()));
    } else {
      send(agent, event(kEvents[pick], {{"message", "Needs you"}}, id));
    }
    if (step % 50 == 49) store_->dismiss(store_->sessions().front());
    drainEvents();

    std::vector<AgentSession*> expected(store_->sessions().begin(), store_->sessions().end());
    std::erase_if(expected, [](const AgentSession* session) {
      return session->status().kind() == AgentStatus::Kind::ended;
    });
    std::stable_sort(expected.begin(), expected.end(), [](const auto* a, const auto* b) {
      if (a->needsUser() != b->needsUser()) return a->needsUser();
      if (a->isWorking() != b->isWorking()) return a->isWorking();
      return a->updatedAt() > b->updatedAt();
    });
    std::vector<QString> expectedIDs;
    for (const AgentSession* session : expected) expectedIDs.push_back(session->sessionID());
    ASSERT_EQ(rowIDs(), expectedIDs) << "after step " << step;

    ClosedInputs everything;
    for (const AgentSession* session : store_->sessions()) everything.sessions.push_back(session);
    const auto full = ClosedContent::resolve(everything);
    ClosedInputs summary;
    const SessionIndex& index = store_->index();
    for (const AgentSession* session : index.newestWorkingPerAgent()) {
      summary.sessions.push_back(session);
    }
    summary.unlistedWorking = index.workingCount() - int(summary.sessions.size());
    ASSERT_TRUE(ClosedContent::resolve(summary) == full) << "after step " << step;
  }
}

TEST_F(AgentViewsTest, ChangeSignalsOnlyItsRowAndRoles) {
  for (const char* id : {"a", "b"}) send(AgentKind::claude, event("SessionStart", {}, id));
  drainEvents();
  QSignalSpy changed(&list(), &QAbstractItemModel::dataChanged);
  QSignalSpy moved(&list(), &QAbstractItemModel::rowsMoved);

  AgentSession* b = find(AgentKind::claude, "b");
  const int row = b == list().sessionAt(0) ? 0 : 1;
  b->setLastMessage(QStringLiteral("All done."));
  drainEvents();
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), row);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), row);
  EXPECT_EQ(rolesOf(changed[0]), QList<int>{Roles::SubtitleRole});
  EXPECT_EQ(roleOf(list(), row, Roles::SubtitleRole), "All done.");

  changed.clear();
  b->setActiveSubagents(2);
  drainEvents();
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(rolesOf(changed[0]), QList<int>{Roles::SubagentsRole});
  EXPECT_EQ(moved.count(), 0);
}

TEST_F(AgentViewsTest, ATurnsChangesAreSignalledOnceWithTheRolesThatDiffer) {
  send(AgentKind::claude, event("UserPromptSubmit", {{"prompt", "go"}}, "a"));
  send(AgentKind::claude, event("PreToolUse", {{"tool_name", "Read"}}, "a"));
  drainEvents();
  QSignalSpy changed(&list(), &QAbstractItemModel::dataChanged);
  AgentSession* a = find(AgentKind::claude, "a");

  // The tool uses of a working agent, once its row shows them, change nothing it shows.
  for (const char* name : {"PostToolUse", "PreToolUse", "PostToolUse", "PreToolUse"}) {
    send(AgentKind::claude, event(name, {{"tool_name", "Read"}}, "a"));
  }
  drainEvents();
  EXPECT_EQ(changed.count(), 0);

  // Several changes in one turn: one signal naming each differing role once.
  a->setLastMessage(QStringLiteral("Reading"));  // hidden behind the prompt while working
  a->setActiveSubagents(1);
  a->setActivity(QStringLiteral("Bash make"));
  a->setActiveSubagents(2);
  EXPECT_EQ(changed.count(), 0) << "signalled on the next turn";
  drainEvents();
  ASSERT_EQ(changed.count(), 1);
  QList<int> roles = rolesOf(changed[0]);
  std::sort(roles.begin(), roles.end());
  EXPECT_EQ(roles, (QList<int>{Roles::ActivityLineRole, Roles::SubagentsRole}));

  // A change undone within the turn is not signalled either.
  changed.clear();
  a->setActiveSubagents(3);
  a->setActiveSubagents(2);
  drainEvents();
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(AgentViewsTest, RolesCarryTheRowsObjectsAndTexts) {
  ProcessContext context;
  context.terminalBundleID = "com.googlecode.iterm2";
  send(AgentKind::codex, event("SessionStart", {{"cwd", "/home/alice/app"}}, "s1"), context);
  auto bridge = send(AgentKind::codex, event("PermissionRequest", bashRequest(), "s1"), context);
  drainEvents();
  ASSERT_EQ(list().count(), 1);
  EXPECT_EQ(roleOf(list(), 0, Roles::SessionRole).value<QObject*>(), find(AgentKind::codex));
  EXPECT_EQ(roleOf(list(), 0, Roles::DecisionsRole).value<QObject*>(), list().decisionsAt(0));
  EXPECT_EQ(roleOf(list(), 0, Roles::AgentColorRole).value<QColor>(),
            AgentKindInfo::accent(AgentKind::codex));
  EXPECT_EQ(roleOf(list(), 0, Roles::AgentTitleRole), "Codex");
  EXPECT_EQ(roleOf(list(), 0, Roles::ProjectNameRole), "app");
  EXPECT_EQ(roleOf(list(), 0, Roles::SubtitleRole), "~/app");
  EXPECT_EQ(roleOf(list(), 0, Roles::HostNameRole), "iTerm");
  EXPECT_EQ(roleOf(list(), 0, Roles::PendingCountRole), 1);
  EXPECT_EQ(roleOf(list(), 0, Roles::CanHideRole), false);
  EXPECT_EQ(roleOf(list(), 0, Roles::AnswersElsewhereRole), false);
  const QHash<int, QByteArray> names = list().roleNames();
  for (int role = Roles::SessionRole; role <= Roles::AgentColorRole; ++role) {
    EXPECT_TRUE(names.contains(role)) << role;
    EXPECT_TRUE(roleOf(list(), 0, role).isValid()) << names.value(role).constData();
  }
}

TEST_F(AgentViewsTest, TimeColumnRefreshesOnlyRowsWhoseTextChanged) {
  send(AgentKind::claude, event("SessionStart", {}, "idle"));
  clock_.advance(30'000);
  send(AgentKind::claude, event("UserPromptSubmit", {{"prompt", "go"}}, "busy"));
  drainEvents();
  ASSERT_EQ(rowIDs(), (std::vector<QString>{"busy", "idle"}));
  EXPECT_EQ(roleOf(list(), 0, Roles::TimeTextRole), "0:00");
  EXPECT_EQ(roleOf(list(), 1, Roles::TimeTextRole), "now");
  // Both rows are on screen.
  for (int row : {0, 1}) list().showTime(roleOf(list(), row, Roles::SessionIDRole).toString(), true);

  QSignalSpy changed(&list(), &QAbstractItemModel::dataChanged);
  clock_.advance(5'000);
  list().refreshTimes();
  ASSERT_EQ(changed.count(), 1);  // "idle" still reads "now"
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
  EXPECT_EQ(rolesOf(changed[0]), QList<int>{Roles::TimeTextRole});
  EXPECT_EQ(roleOf(list(), 0, Roles::TimeTextRole), "0:05");

  changed.clear();
  clock_.advance(60'000);
  list().refreshTimes();
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(roleOf(list(), 1, Roles::TimeTextRole), "1m");
  changed.clear();
  list().refreshTimes();
  EXPECT_EQ(changed.count(), 0);
}

// Only rows on screen are refreshed each second; a row scrolled into view reads the text the
// last refresh would have given it, not a later one, so it matches the rows beside it.
TEST_F(AgentViewsTest, TimeColumnRefreshesRowsOnScreenOnly) {
  send(AgentKind::claude, event("UserPromptSubmit", {{"prompt", "go"}}, "shown"));
  clock_.advance(1'000);
  send(AgentKind::claude, event("UserPromptSubmit", {{"prompt", "go"}}, "hidden"));
  drainEvents();
  ASSERT_EQ(rowIDs(), (std::vector<QString>{"hidden", "shown"}));
  const QString shownID = roleOf(list(), 1, Roles::SessionIDRole).toString();
  list().showTime(shownID, true);
  list().showTime(shownID, true);  // a reused row took it before the old one let go
  list().showTime(shownID, false);

  QSignalSpy changed(&list(), &QAbstractItemModel::dataChanged);
  clock_.advance(9'000);
  list().refreshTimes();
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(roleOf(list(), 1, Roles::TimeTextRole), "0:10");
  clock_.advance(1'500);  // between two refreshes; "0:10" by now
  EXPECT_EQ(roleOf(list(), 0, Roles::TimeTextRole), "0:09");

  // Once let go, the row is not refreshed either.
  list().showTime(shownID, false);
  changed.clear();
  clock_.advance(1'000);
  list().refreshTimes();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(roleOf(list(), 1, Roles::TimeTextRole), "0:12");

  // The clock set back: the texts follow it.
  clock_.advance(-5'000);
  list().refreshTimes();
  EXPECT_EQ(roleOf(list(), 1, Roles::TimeTextRole), "0:07");
  EXPECT_EQ(roleOf(list(), 0, Roles::TimeTextRole), "0:06");
}

TEST_F(AgentViewsTest, RowActionsHideAndJump) {
  send(AgentKind::codex, event("SessionStart", {}, "s1"));
  drainEvents();
  list().jump(0, false);
  EXPECT_EQ(jumps_, std::vector<QString>{"codex:s1"});
  EXPECT_EQ(islandCloses_, 0);  // the context menu's jump leaves the island open
  list().jump(0, true);
  EXPECT_EQ(islandCloses_, 1);
  list().hide(0);
  EXPECT_EQ(list().count(), 0);
  EXPECT_TRUE(store_->sessions().empty());
}

TEST_F(AgentViewsTest, OnlyTheFirstCardOfEachKindTakesShortcuts) {
  auto first = request(AgentKind::claude, "a", bashRequest("one"));
  clock_.advance(1000);
  auto second = request(AgentKind::codex, "b", bashRequest("two"));
  clock_.advance(1000);
  auto ask = request(AgentKind::claude, "c",
                     questionRequest({{{"question", "Q?"}, {"options", {{{"label", "A"}}}}}}));
  clock_.advance(1000);
  auto ask2 = request(AgentKind::claude, "d",
                      questionRequest({{{"question", "R?"}, {"options", {{{"label", "B"}}}}}}));
  drainEvents();
  ASSERT_EQ(rowIDs(), (std::vector<QString>{"d", "c", "b", "a"}));
  EXPECT_TRUE(card(AgentKind::claude, "d")->takesShortcuts());
  EXPECT_FALSE(card(AgentKind::claude, "c")->takesShortcuts());
  EXPECT_TRUE(card(AgentKind::codex, "b")->takesShortcuts());
  EXPECT_FALSE(card(AgentKind::claude, "a")->takesShortcuts());

  cardAs<PermissionCardModel>(AgentKind::codex, "b")->allow();
  drainEvents();
  EXPECT_TRUE(card(AgentKind::claude, "a")->takesShortcuts());
}

// The owners follow a waiting session that moves up, a session that comes to hold both kinds
// and a row that goes; no other card is left holding the shortcuts.
TEST_F(AgentViewsTest, ShortcutOwnersFollowMovesAndRemovals) {
  const auto ownerIDs = [&] {
    const auto idOf = [](const DecisionCardModel* card) {
      return card ? card->session()->sessionID() : QStringLiteral("-");
    };
    return idOf(list().permissionShortcutOwner()) + " " + idOf(list().questionShortcutOwner());
  };
  const auto takers = [&] {
    std::vector<DecisionCardModel*> cards;
    for (int row = 0; row < list().count(); ++row) {
      for (DecisionCardModel* card : list().decisionsAt(row)->cards()) {
        if (card->takesShortcuts()) cards.push_back(card);
      }
    }
    return cards;
  };
  const auto owners = [&] {
    std::vector<DecisionCardModel*> cards;
    for (DecisionCardModel* card :
         {list().permissionShortcutOwner(), list().questionShortcutOwner()}) {
      if (card) cards.push_back(card);
    }
    return cards;
  };
  const auto rowOf = [&](const char* id) {
    const auto ids = rowIDs();
    return int(std::find(ids.begin(), ids.end(), QString::fromLatin1(id)) - ids.begin());
  };
  const json question = questionRequest({{{"question", "Q?"}, {"options", {{{"label", "A"}}}}}});

  auto a1 = request(AgentKind::claude, "a", bashRequest("one"));
  clock_.advance(1000);
  auto b1 = request(AgentKind::claude, "b", question);
  clock_.advance(1000);
  auto c1 = request(AgentKind::claude, "c", bashRequest("two"));
  drainEvents();
  EXPECT_EQ(ownerIDs(), "c b");
  EXPECT_EQ(takers(), owners());

  // A second request brings "a" first: its older card takes the keys.
  clock_.advance(1000);
  auto a2 = request(AgentKind::claude, "a", bashRequest("three"));
  drainEvents();
  ASSERT_EQ(rowIDs().front(), "a");
  EXPECT_EQ(ownerIDs(), "a b");
  EXPECT_EQ(list().permissionShortcutOwner(), list().decisionsAt(0)->cards().front());
  EXPECT_EQ(takers(), owners());

  // "b" now holds both kinds and comes first: its permission card, not its question, is taken.
  clock_.advance(1000);
  auto b2 = request(AgentKind::claude, "b", bashRequest("four"));
  drainEvents();
  EXPECT_EQ(ownerIDs(), "b b");
  EXPECT_EQ(list().permissionShortcutOwner()->kind(), "permission");
  EXPECT_EQ(takers().size(), 2u);

  list().hide(rowOf("b"));
  drainEvents();
  EXPECT_EQ(ownerIDs(), "a -");
  EXPECT_EQ(takers(), owners());
}

// Under a stream of updates rows move at most a few times a second: an update right after a
// move waits for the end of the interval. A session that comes to need the user moves up at
// once all the same, unless other sessions came to need the user just before it.
TEST_F(AgentViewsTest, ReordersAreCoalescedButAWaitingSessionMovesUpAtOnce) {
  list().setOrderIntervalMs(SessionListModel::kOrderIntervalMs);
  for (const char* id : {"a", "b", "c"}) {
    clock_.advance(1000);
    send(AgentKind::claude, event("UserPromptSubmit", {{"prompt", "go"}}, id));
  }
  drainEvents();
  ASSERT_TRUE(waitUntil([&] { return rowIDs() == std::vector<QString>{"c", "b", "a"}; }));
  const auto toolUse = [&](const char* id) {
    clock_.advance(1000);
    send(AgentKind::claude, event("PreToolUse", {{"tool_name", "Read"}}, id));
    drainEvents();
  };

  // Once the order has been quiet for an interval, the next move is not delayed; one right
  // after it waits (checked only when this test ran fast enough to tell).
  QTest::qWait(2 * SessionListModel::kOrderIntervalMs);
  toolUse("a");
  QElapsedTimer sinceMove;
  sinceMove.start();
  EXPECT_EQ(rowIDs(), (std::vector<QString>{"a", "c", "b"}));
  toolUse("b");
  if (sinceMove.elapsed() < SessionListModel::kOrderIntervalMs / 2) {
    EXPECT_EQ(rowIDs(), (std::vector<QString>{"a", "c", "b"})) << "a move right after waits";
  }
  EXPECT_TRUE(waitUntil([&] { return rowIDs() == std::vector<QString>{"b", "a", "c"}; }));

  // Inside an interval, a permission request brings its session up at once.
  toolUse("a");
  auto bridge = request(AgentKind::claude, "c", bashRequest());
  drainEvents();
  EXPECT_EQ(rowIDs().front(), "c") << "a waiting session does not wait for the interval";
  EXPECT_TRUE(waitUntil([&] { return rowIDs() == std::vector<QString>{"c", "a", "b"}; }));

  // Requests that keep coming (a thousand agents asking at once) move rows once per interval:
  // the first comes up at once, one right after it at the end of the interval.
  QTest::qWait(2 * SessionListModel::kOrderIntervalMs);
  clock_.advance(1000);
  auto first = request(AgentKind::claude, "b", bashRequest());
  drainEvents();
  QElapsedTimer sinceFirst;
  sinceFirst.start();
  EXPECT_EQ(rowIDs(), (std::vector<QString>{"b", "c", "a"}));
  clock_.advance(1000);
  auto second = request(AgentKind::claude, "a", bashRequest());
  drainEvents();
  if (sinceFirst.elapsed() < SessionListModel::kOrderIntervalMs / 2) {
    EXPECT_EQ(rowIDs().front(), "b") << "a request right after another waits";
  }
  EXPECT_TRUE(waitUntil([&] { return rowIDs() == std::vector<QString>{"a", "b", "c"}; }));
}

// A burst of new sessions: the first gets its row at once, the rest together at the end of the
// interval; after a quiet interval a new session gets its row at once again.
TEST_F(AgentViewsTest, ABurstOfNewSessionsGetsItsRowsTogether) {
  list().setOrderIntervalMs(SessionListModel::kOrderIntervalMs);
  constexpr int kBurst = 20;
  for (int i = 0; i < kBurst; ++i) {
    clock_.advance(1000);
    send(AgentKind::claude, event("SessionStart", {}, std::to_string(i).c_str()));
  }
  drainEvents();
  EXPECT_EQ(list().count(), 1);
  EXPECT_TRUE(waitUntil([&] { return list().count() == kBurst; }));
  EXPECT_EQ(rowIDs().front(), QString::number(kBurst - 1)) << "newest first, as the store orders";

  QTest::qWait(2 * SessionListModel::kOrderIntervalMs);
  clock_.advance(1000);
  send(AgentKind::claude, event("SessionStart", {}, "late"));
  EXPECT_EQ(list().count(), kBurst + 1);
}

// An agent replacing its plan many times a second: its first card is made at once, the cards
// after it at the end of the interval, so the plans in between cost no card.
TEST_F(AgentViewsTest, CardsOfDecisionsThatKeepChangingFollowOncePerInterval) {
  list().setOrderIntervalMs(SessionListModel::kOrderIntervalMs);
  const auto plan = [](const std::string& text) {
    return nlohmann::json{{"tool_name", "ExitPlanMode"}, {"tool_input", {{"plan", text}}}};
  };
  auto first = request(AgentKind::claude, "s1", plan("# First"));
  auto* shown = cardAs<PlanCardModel>(AgentKind::claude);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->markdown(), "# First");

  QElapsedTimer sinceFirst;
  sinceFirst.start();
  auto second = request(AgentKind::claude, "s1", plan("# Second"));
  auto third = request(AgentKind::claude, "s1", plan("# Third"));
  drainEvents();
  if (sinceFirst.elapsed() < SessionListModel::kOrderIntervalMs / 2) {
    EXPECT_EQ(card(AgentKind::claude), shown) << "cards made right after the first";
  }
  first->vanish();
  second->vanish();
  EXPECT_TRUE(waitUntil([&] {
    auto* latest = cardAs<PlanCardModel>(AgentKind::claude);
    return latest && latest->markdown() == "# Third";
  }));
}

TEST_F(AgentViewsTest, StoreGoingAwayEmptiesTheList) {
  send(AgentKind::claude, event("SessionStart"));
  drainEvents();
  QAbstractItemModelTester tester(&list(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  store_.reset();
  EXPECT_EQ(list().count(), 0);
}

}  // namespace
