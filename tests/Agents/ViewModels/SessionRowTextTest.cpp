// The texts and states of a session row, from the session alone.

#include <gtest/gtest.h>

#include <QDateTime>
#include <memory>

#include "Agents/Sessions/AgentSession.h"
#include "Agents/Sessions/PendingDecision.h"
#include "Agents/ViewModels/SessionRowText.h"
#include "Harness/QStringPrinters.h"

using namespace SessionRowText;

namespace {

// Checks the functions that turn one session into its row's badge, folder, times, subtitle,
// activity line and host name, using sessions built by hand instead of a store or model. Times are
// set relative to one fixed instant, which is also passed in as the current time, so the wall
// clock cannot change a result. Badge, folder and age rules run from tables of cases. The
// remaining tests mostly alter a single session step by step, so an expectation there can depend
// on the setters called before it.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// The default folder matters to the subtitle test: it lies under /home/alice, and /home/al is a
// prefix of its text without being a parent folder.
std::unique_ptr<AgentSession> makeSession(AgentKind agent = AgentKind::claude,
                                          QString cwd = QStringLiteral("/home/alice/src/app")) {
  return std::make_unique<AgentSession>(agent, QStringLiteral("s1"), std::move(cwd),
                                        ProcessContext{}, kNow);
}

// Leaves the status as it is, so a test can combine a waiting permission request with whatever
// status it has set.
void addPending(AgentSession& session) {
  auto decision = std::make_shared<PendingDecision>(
      QStringLiteral("r1"), DecisionKind(DecisionKind::Permission{"Bash", "ls", std::nullopt}),
      kNow, nullptr, nlohmann::json::object());
  session.setPending({decision});
}

struct BadgeCase {
  const char* label;
  AgentStatus status;
  // Separate from the status because a pending decision outranks it: a running tool gives needsYou
  // with a decision and working without one.
  bool pending;
  Badge badge;
};

class BadgeTest : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(BadgeTest, ChoosesTheBadge) {
  auto session = makeSession();
  session->setStatus(GetParam().status);
  if (GetParam().pending) addPending(*session);
  EXPECT_EQ(badge(*session), GetParam().badge);
}

// The labels become part of the test names, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    States, BadgeTest,
    ::testing::Values(
        BadgeCase{"pending_while_working", AgentStatus::runningTool("Bash"), true, Badge::needsYou},
        BadgeCase{"needs_attention", AgentStatus::needsAttention(), false, Badge::needsYou},
        BadgeCase{"running_tool", AgentStatus::runningTool("Read"), false, Badge::working},
        BadgeCase{"thinking", AgentStatus::thinking(), false, Badge::working},
        BadgeCase{"compacting", AgentStatus::compacting(), false, Badge::working},
        BadgeCase{"done", AgentStatus::done(), false, Badge::done},
        BadgeCase{"idle", AgentStatus::idle(), false, Badge::none},
        BadgeCase{"ended", AgentStatus::ended(), false, Badge::none}),
    [](const auto& info) { return std::string(info.param.label); });

struct FolderCase {
  const char* folder;
  const char* home;
  const char* shown;
};

// Without a printer GoogleTest shows the raw bytes of the struct, which here are pointers and say
// nothing about the failing case.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.folder << " in " << c.home; }

class DisplayFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DisplayFolderTest, ShortensOnlyTheHomeFolder) {
  EXPECT_EQ(displayFolder(GetParam().folder, GetParam().home), GetParam().shown);
}

// The home folder must match from the start of the path and end at a separator: /home/alice2/x
// begins with the text /home/alice yet stays whole. A trailing slash on the home folder is
// dropped, an empty folder stays empty, and a home of / is not shortened to a tilde.
INSTANTIATE_TEST_SUITE_P(
    Paths, DisplayFolderTest,
    ::testing::Values(FolderCase{"/home/alice", "/home/alice", "~"},
                      FolderCase{"/home/alice/", "/home/alice", "~"},
                      FolderCase{"/home/alice/src/app", "/home/alice", "~/src/app"},
                      FolderCase{"/home/alice", "/home/al", "/home/alice"},
                      FolderCase{"/home/alice2/x", "/home/alice", "/home/alice2/x"},
                      FolderCase{"/srv/home/alice", "/home/alice", "/srv/home/alice"},
                      FolderCase{"/tmp/home/alice/x", "/home/alice", "/tmp/home/alice/x"},
                      FolderCase{"/home", "/home/alice", "/home"},
                      FolderCase{"", "/home/alice", ""},
                      FolderCase{"relative/home/alice", "/home/alice", "relative/home/alice"},
                      FolderCase{"/", "/", "/"}));

struct AgoCase {
  qint64 seconds;  // before now; negative: in the future
  const char* text;
};

void PrintTo(const AgoCase& c, std::ostream* os) { *os << c.seconds << " s"; }

class AgoTest : public ::testing::TestWithParam<AgoCase> {};

TEST_P(AgoTest, WritesTheTimeSince) {
  // The sign is flipped, so positive seconds lie in the past; -300 gives a time five minutes
  // ahead, which must still read "now".
  EXPECT_EQ(ago(kNow.addSecs(-GetParam().seconds), kNow), GetParam().text);
}

// The values sit on both sides of each change of unit, and parts of a unit are dropped: 3599 s is
// 59 full minutes, one second more is "1h", and nine days and 5 s is "9d".
INSTANTIATE_TEST_SUITE_P(Times, AgoTest,
                         ::testing::Values(AgoCase{0, "now"}, AgoCase{59, "now"},
                                           AgoCase{-300, "now"}, AgoCase{60, "1m"},
                                           AgoCase{3599, "59m"}, AgoCase{3600, "1h"},
                                           AgoCase{86399, "23h"}, AgoCase{86400, "1d"},
                                           AgoCase{86400 * 9 + 5, "9d"}));

TEST(ElapsedTest, CountsLikeATimer) {
  EXPECT_EQ(elapsed(kNow, kNow.addSecs(7)), "0:07");
  EXPECT_EQ(elapsed(kNow, kNow.addSecs(12 * 60 + 34)), "12:34");
  // 3723 s is 3600 + 2 * 60 + 3. Minutes get a leading zero only once hours are shown, unlike
  // "0:07".
  EXPECT_EQ(elapsed(kNow, kNow.addSecs(3723)), "1:02:03");
  // A start later than the current time counts as zero, not as a negative time.
  EXPECT_EQ(elapsed(kNow, kNow.addSecs(-5)), "0:00");
}

TEST(TimeTextTest, ElapsedOnlyWhileWorkingWithATurnStart) {
  auto session = makeSession();
  // The last update and the turn start differ, 120 s against 65 s, so the text reveals which was
  // used: "2m" or "1:05".
  session->setUpdatedAt(kNow.addSecs(-120));
  session->setStatus(AgentStatus::thinking());
  EXPECT_EQ(timeText(*session, kNow), "2m");  // no turn start known
  session->setTurnStartedAt(kNow.addSecs(-65));
  EXPECT_EQ(timeText(*session, kNow), "1:05");
  session->setStatus(AgentStatus::done());
  // The turn start is still set here; the status alone switches the text back to the age of the
  // last update.
  EXPECT_EQ(timeText(*session, kNow), "2m");
}

TEST(SubtitleTest, FollowsTheSessionsState) {
  auto session = makeSession();
  // With neither prompt nor message the folder is the fallback.
  EXPECT_EQ(subtitle(*session, "/home/alice"), "~/src/app");
  EXPECT_EQ(subtitle(*session, "/home/al"), "/home/alice/src/app");
  session->setLastPrompt(QStringLiteral("fix the bug"));
  EXPECT_EQ(subtitle(*session, "/home/alice"), "\u203A fix the bug");
  session->setLastMessage(QStringLiteral("Fixed."));
  EXPECT_EQ(subtitle(*session, "/home/alice"), "Fixed.");  // idle: the message first
  // The message may take two lines, while the prompt shown during work gets one.
  EXPECT_EQ(subtitleLines(*session), 2);
  session->setStatus(AgentStatus::thinking());
  EXPECT_EQ(subtitle(*session, "/home/alice"), "\u203A fix the bug");  // working: the prompt
  EXPECT_EQ(subtitleLines(*session), 1);
}

TEST(ActivityLineTest, OnlyWhileWorkingWithoutDecision) {
  auto session = makeSession();
  EXPECT_EQ(activityLine(*session), std::nullopt);
  session->setStatus(AgentStatus::thinking());
  EXPECT_EQ(activityLine(*session), QStringLiteral("Thinking\u2026"));
  session->setActivity(QStringLiteral("Reading main.c"));
  EXPECT_EQ(activityLine(*session), QStringLiteral("Reading main.c"));
  session->setStatus(AgentStatus::compacting());
  // The activity set above is still there, but compacting takes precedence over it.
  EXPECT_EQ(activityLine(*session), QStringLiteral("Compacting the conversation\u2026"));
  session->setStatus(AgentStatus::runningTool("Bash"));
  addPending(*session);
  // The tool is still running; the pending decision alone removes the line.
  EXPECT_EQ(activityLine(*session), std::nullopt);
  EXPECT_FALSE(canHide(*session));
}

TEST(HostNameTest, FromBundleThenAgent) {
  EXPECT_EQ(hostName(QStringLiteral("com.googlecode.iterm2"), AgentKind::claude), "iTerm");
  // Bundle identifiers are compared with case, so this one is unknown and Codex falls back to its
  // own name. For Claude an unknown terminal gives "the terminal" instead.
  EXPECT_EQ(hostName(QStringLiteral("com.googlecode.ITERM2"), AgentKind::codex), "Codex");
  EXPECT_EQ(hostName(QStringLiteral("com.cmuxterm.app.nightly"), AgentKind::claude), "cmux");
  EXPECT_EQ(hostName(QStringLiteral("org.gnome.Terminal"), AgentKind::claude), "the terminal");
  EXPECT_EQ(hostName(std::nullopt, AgentKind::gemini), "Gemini CLI");
  EXPECT_EQ(hostName(std::nullopt, AgentKind::opencode), "OpenCode");
}

TEST(RowStateTest, HideAndAnswerElsewhere) {
  auto session = makeSession();
  EXPECT_TRUE(canHide(*session));
  session->setStatus(AgentStatus::runningTool("Bash"));
  EXPECT_FALSE(canHide(*session));
  session->setStatus(AgentStatus::needsAttention());
  // Needing attention with no decision to show means the answer must be given elsewhere; once a
  // decision is pending, this no longer holds.
  EXPECT_TRUE(answersElsewhere(*session));
  addPending(*session);
  EXPECT_FALSE(answersElsewhere(*session));
}

}  // namespace
