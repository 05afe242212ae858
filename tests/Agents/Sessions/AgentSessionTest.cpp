/*
 * Checks the values a session is made of: the session object with its change signals, its status,
 * its pending decisions, and the question and decision types they carry. Sessions are built
 * directly from a fixed start time, with no store or socket behind them, and QSignalSpy counts
 * what each setter emits. Setters compare before they notify, except the one for the pending list,
 * and needsUser is derived from both the status and that list, so either setter can change it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <memory>

#include "Agents/Sessions/AgentQuestion.h"
#include "Agents/Sessions/AgentSession.h"
#include "Agents/Sessions/AgentStatus.h"
#include "Agents/Sessions/DecisionKind.h"
#include "Agents/Sessions/PendingDecision.h"
#include "Harness/QStringPrinters.h"

namespace {

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'800'000'000);

std::unique_ptr<AgentSession> makeSessionAt(QString cwd = QStringLiteral("/home/ana/tamberlyn")) {
  ProcessContext context;
  context.tty = "/dev/pts/3";
  context.agentPID = 4242;
  return std::make_unique<AgentSession>(AgentKind::codex, QStringLiteral("0199-abc"),
                                        std::move(cwd), context, kStart);
}

// Each decision built here holds a plan whatever its payload says, so a test of the payload
// depends on the payload alone.
std::shared_ptr<PendingDecision> decision(const char* id, nlohmann::json payload = {}) {
  return std::make_shared<PendingDecision>(
      QString::fromLatin1(id), DecisionKind(DecisionKind::Plan{QStringLiteral("# Plan")}), kStart,
      nullptr, std::move(payload));
}

TEST(AgentSession, NewSession) {
  const auto session = makeSessionAt();
  EXPECT_EQ(session->id(), QStringLiteral("codex:0199-abc"));
  EXPECT_EQ(session->agentRaw(), QStringLiteral("codex"));
  EXPECT_EQ(session->status(), AgentStatus::idle());
  EXPECT_EQ(session->statusKind(), QStringLiteral("idle"));
  EXPECT_EQ(session->startedAt(), kStart);
  EXPECT_EQ(session->updatedAt(), kStart);
  EXPECT_EQ(session->transcriptPath(), std::nullopt);
  EXPECT_EQ(session->lastPrompt(), std::nullopt);
  EXPECT_EQ(session->turnStartedAt(), std::nullopt);
  EXPECT_EQ(session->activeSubagents(), 0);
  EXPECT_TRUE(session->pending().empty());
  EXPECT_FALSE(session->needsUser());
}

// Each row assigns a value different from the new session's, then the same value again, then
// a third value: only the first and the third notify.
struct Assignment {
  // Signature text from SIGNAL(), looked up at run time. If it matches no signal the spy stays at
  // 0, and the row fails at its first count.
  const char* signal;
  std::function<void(AgentSession&)> first;
  std::function<void(AgentSession&)> other;
};

TEST(AgentSession, PropertiesNotifyOnlyOnChange) {
  const QDateTime later = kStart.addSecs(5);
  // Several rows pin down what counts as a different value. A path with a trailing slash differs
  // from the same path without one, a null QString differs from no value, and one millisecond is
  // enough for a time. For activeSubagents the step from 2 to -1 is stored as 0, which is still a
  // change.
  const std::pair<const char*, Assignment> rows[] = {
      {"cwd",
       {SIGNAL(cwdChanged()), [](auto& s) { s.setCwd("/srv/app"); },
        [](auto& s) { s.setCwd("/srv/app/"); }}},
      {"transcriptPath",
       {SIGNAL(transcriptPathChanged()), [](auto& s) { s.setTranscriptPath(QString()); },
        [](auto& s) { s.setTranscriptPath(std::nullopt); }}},
      {"status",
       {SIGNAL(statusChanged()), [](auto& s) { s.setStatus(AgentStatus::runningTool("Bash")); },
        [](auto& s) { s.setStatus(AgentStatus::runningTool("Read")); }}},
      {"toolDetail",
       {SIGNAL(toolDetailChanged()), [](auto& s) { s.setToolDetail(QStringLiteral("ls")); },
        [](auto& s) { s.setToolDetail(std::nullopt); }}},
      {"activity",
       {SIGNAL(activityChanged()), [](auto& s) { s.setActivity(QStringLiteral("Running ls")); },
        [](auto& s) { s.setActivity(QString()); }}},
      {"lastPrompt",
       {SIGNAL(lastPromptChanged()), [](auto& s) { s.setLastPrompt(QStringLiteral("Fix it")); },
        [](auto& s) { s.setLastPrompt(QStringLiteral("Fix it!")); }}},
      {"lastMessage",
       {SIGNAL(lastMessageChanged()), [](auto& s) { s.setLastMessage(QString()); },
        [](auto& s) { s.setLastMessage(QStringLiteral("Done.")); }}},
      {"startedAt",
       {SIGNAL(startedAtChanged()), [=](auto& s) { s.setStartedAt(later); },
        [=](auto& s) { s.setStartedAt(later.addMSecs(1)); }}},
      {"updatedAt",
       {SIGNAL(updatedAtChanged()), [=](auto& s) { s.setUpdatedAt(later); },
        [=](auto& s) { s.setUpdatedAt(later.toUTC().addSecs(1)); }}},
      {"turnStartedAt",
       {SIGNAL(turnStartedAtChanged()), [=](auto& s) { s.setTurnStartedAt(later); },
        [](auto& s) { s.setTurnStartedAt(std::nullopt); }}},
      {"activeSubagents",
       {SIGNAL(activeSubagentsChanged()), [](auto& s) { s.setActiveSubagents(2); },
        [](auto& s) { s.setActiveSubagents(-1); }}},
      {"model",
       {SIGNAL(modelChanged()), [](auto& s) { s.setModel(QStringLiteral("opus")); },
        [](auto& s) { s.setModel(std::nullopt); }}},
  };
  for (const auto& [name, row] : rows) {
    SCOPED_TRACE(name);
    // A new session for each row, so that the first assignment starts from the initial values and
    // no earlier row has touched them.
    const auto session = makeSessionAt();
    QSignalSpy spy(session.get(), row.signal);
    row.first(*session);
    EXPECT_EQ(spy.count(), 1);
    // Repeats the assignment with an equal value, which must leave the count at 1.
    row.first(*session);
    EXPECT_EQ(spy.count(), 1);
    row.other(*session);
    EXPECT_EQ(spy.count(), 2);
  }
}

TEST(AgentSession, SameInstantInAnotherZoneIsNoChange) {
  const auto session = makeSessionAt();
  QSignalSpy spy(session.get(), &AgentSession::updatedAtChanged);
  // QDateTime compares instants, not the zone they are written in, so the UTC form of the start
  // time equals the stored value.
  session->setUpdatedAt(kStart.toUTC());
  EXPECT_EQ(spy.count(), 0);
}

TEST(AgentSession, ContextEqualInAllFieldsDoesNotNotify) {
  const auto session = makeSessionAt();
  QSignalSpy spy(session.get(), &AgentSession::contextChanged);
  // A copy is changed and assigned back. The first assignment is equal in each field, the second
  // differs in the environment alone, and that one field is enough to notify.
  ProcessContext same = session->context();
  session->setContext(same);
  EXPECT_EQ(spy.count(), 0);
  same.environment = std::map<std::string, std::string>{{"TERM_PROGRAM", "tmux"}};
  session->setContext(same);
  EXPECT_EQ(spy.count(), 1);
}

TEST(AgentSession, SubagentsNeverBelowZero) {
  const auto session = makeSessionAt();
  // An event that ends a subagent can arrive without its start having been counted, so a negative
  // number is raised to 0 instead of being kept.
  session->setActiveSubagents(-1);
  EXPECT_EQ(session->activeSubagents(), 0);
}

TEST(AgentSession, PendingNotifiesOnEveryAssignment) {
  const auto session = makeSessionAt();
  QSignalSpy pending(session.get(), &AgentSession::pendingChanged);
  QSignalSpy needsUser(session.get(), &AgentSession::needsUserChanged);

  // Replacing an empty list with an empty one still notifies for the list, but needsUser was false
  // and stays false, so its own signal keeps quiet.
  session->setPending({});
  EXPECT_EQ(pending.count(), 1);
  EXPECT_EQ(needsUser.count(), 0);

  // Two decisions arrive in one assignment, and needsUser goes from false to true once.
  session->setPending({decision("A"), decision("B")});
  EXPECT_EQ(pending.count(), 2);
  EXPECT_EQ(needsUser.count(), 1);
  EXPECT_EQ(session->pendingCount(), 2);

  // Removing one and assigning, and assigning the unchanged list, both notify.
  AgentSession::PendingList rest = {session->pending().back()};
  session->setPending(rest);
  session->setPending(rest);
  // One for the empty list, one for the two decisions and two for the shortened list make 4.
  // needsUser stayed true throughout, so its count has not moved.
  EXPECT_EQ(pending.count(), 4);
  EXPECT_EQ(needsUser.count(), 1);

  session->setPending({});
  EXPECT_EQ(needsUser.count(), 2);
  EXPECT_FALSE(session->needsUser());
}

TEST(AgentSession, NeedsUser) {
  const auto session = makeSessionAt();
  QSignalSpy needsUser(session.get(), &AgentSession::needsUserChanged);
  // Done alone does not ask for the user, so the change counted next comes from the pending
  // decision and not from this line.
  session->setStatus(AgentStatus::done());
  session->setPending({decision("A")});
  EXPECT_TRUE(session->needsUser());  // done, with a decision still pending
  session->setPending({});
  EXPECT_FALSE(session->needsUser());
  session->setStatus(AgentStatus::needsAttention());
  EXPECT_TRUE(session->needsUser());  // needs attention, with no decision
  session->setStatus(AgentStatus::thinking());
  // The four changes are: decision added, decision removed, needsAttention set, and thinking set.
  // Setting done at the start changed nothing.
  EXPECT_EQ(needsUser.count(), 4);
}

TEST(AgentSession, ProjectName) {
  // The name is the last path component once trailing slashes are gone, however many there are.
  // Two inputs have no such component: the root keeps its slash, and an empty directory shows as a
  // tilde.
  const std::pair<const char*, const char*> cases[] = {{"/home/ana/tamberlyn", "tamberlyn"},
                                                       {"/home/ana/tamberlyn/", "tamberlyn"},
                                                       {"/home/ana/tamberlyn//", "tamberlyn"},
                                                       {"/", "/"},
                                                       {"relative/dir", "dir"},
                                                       {"/home/ana/Überblick", "Überblick"},
                                                       {"", "~"}};
  for (const auto& [cwd, name] : cases) {
    EXPECT_EQ(makeSessionAt(QString::fromUtf8(cwd))->projectName(), QString::fromUtf8(name)) << cwd;
  }
}

TEST(AgentStatus, EqualityAndWorking) {
  EXPECT_EQ(AgentStatus::runningTool("Bash"), AgentStatus::runningTool("Bash"));
  EXPECT_NE(AgentStatus::runningTool("Bash"), AgentStatus::runningTool("Read"));
  // An empty tool name does not turn a running tool into idle: the kind is compared as well as the
  // name.
  EXPECT_NE(AgentStatus::runningTool(""), AgentStatus::idle());
  EXPECT_EQ(AgentStatus(), AgentStatus::idle());
  EXPECT_TRUE(AgentStatus::runningTool("Bash").isWorking());
  EXPECT_TRUE(AgentStatus::thinking().isWorking());
  EXPECT_TRUE(AgentStatus::compacting().isWorking());
  for (const AgentStatus& idle : {AgentStatus::idle(), AgentStatus::needsAttention(),
                                  AgentStatus::done(), AgentStatus::ended()}) {
    EXPECT_FALSE(idle.isWorking()) << idle.kindName().toStdString();
  }
  EXPECT_EQ(AgentStatus::needsAttention().kindName(), QStringLiteral("needsAttention"));
}

TEST(PendingDecision, AlwaysAllowSuggestion) {
  using nlohmann::json;
  // The answer is true just for an array with something in it. An empty array, a string in its
  // place and a missing key give false, and so does a payload that is not an object at all, which
  // must not throw.
  const std::pair<json, bool> cases[] = {
      {{{"permission_suggestions", json::array()}}, false},
      {{{"permission_suggestions", {{{"type", "addRules"}, {"destination", "localSettings"}}}}},
       true},
      {{{"permission_suggestions", "addRules"}}, false},
      {{{"tool_name", "Bash"}}, false},
      {json::array(), false},
  };
  for (const auto& [payload, expected] : cases) {
    EXPECT_EQ(decision("A", payload)->hasAlwaysAllowSuggestion(), expected) << payload.dump();
  }
}

TEST(AgentQuestion, EqualityAndHashCoverOptionsInOrder) {
  const AgentQuestion::Option sqlite{QStringLiteral("SQLite"), QStringLiteral("local file")};
  const AgentQuestion::Option postgres{QStringLiteral("Postgres"), QString()};
  const AgentQuestion a{
      QStringLiteral("Which database?"), QStringLiteral("Storage"), {sqlite, postgres}, false};
  AgentQuestion reordered = a;
  reordered.options = {postgres, sqlite};
  AgentQuestion multi = a;
  multi.multiSelect = true;

  EXPECT_EQ(a, AgentQuestion(a));
  EXPECT_EQ(qHash(a), qHash(AgentQuestion(a)));
  EXPECT_NE(a, reordered);
  // Hashing in general allows two different values to collide. Here the difference shows that the
  // order of the options enters the hash; a sum of the option hashes would come out equal.
  EXPECT_NE(qHash(a), qHash(reordered));
  EXPECT_NE(a, multi);
  // The id does not depend on the order of the options, so two questions with the same id can
  // still be unequal. Code that must notice a changed question has to compare the values.
  EXPECT_EQ(a.id(), reordered.id());
  ASSERT_EQ(a.optionList().size(), 2);
  // Each option travels inside a QVariant and must come back out of it as an equal value.
  EXPECT_EQ(a.optionList().first().value<AgentQuestion::Option>(), sqlite);
}

TEST(DecisionKind, KindsAndFields) {
  const DecisionKind permission(DecisionKind::Permission{"Bash", "ls -la", std::nullopt});
  // The accessor returns a pointer that is null when the decision is of another kind, so callers
  // test it before they read a field.
  ASSERT_NE(permission.permission(), nullptr);
  EXPECT_EQ(permission.question(), nullptr);
  EXPECT_EQ(permission.kindName(), QStringLiteral("permission"));
  EXPECT_EQ(permission.permission()->summary, QStringLiteral("ls -la"));
  // No detail and a null detail string are different values, as the field is an optional.
  EXPECT_NE(permission, DecisionKind(DecisionKind::Permission{"Bash", "ls -la", QString()}));
  EXPECT_EQ(DecisionKind(DecisionKind::Plan{"x"}).kind(), DecisionKind::Kind::plan);
  EXPECT_EQ(DecisionKind(DecisionKind::Question{}).kindName(), QStringLiteral("question"));
}

}  // namespace
