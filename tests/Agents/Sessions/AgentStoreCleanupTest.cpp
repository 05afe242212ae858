// The 30 s cleanup, the 10 s reconciliation of quiet sessions and dismissal, driven through
// the pass functions with a manual clock and a fake process table.

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "StoreFixture.h"

using nlohmann::json;

namespace {

// Neither number has to belong to a real process. A pid counts as gone when a test lists it in
// gonePids_.
constexpr qint32 kLivePid = 4100;
constexpr qint32 kGonePid = 4200;

// One row of the cleanup rules. hideAfter is in seconds, like quietSeconds, and zero or less means
// that quiet sessions are not hidden.
struct CleanupCase {
  const char* label;
  AgentStatus status;
  qint64 quietSeconds;
  std::optional<qint32> pid;
  double hideAfter;
  bool pending;
  bool removed;
};

// GoogleTest finds this by argument lookup and prints the label where it would otherwise dump the
// bytes of the struct.
void PrintTo(const CleanupCase& c, std::ostream* os) { *os << c.label; }

class CleanupRuleTest : public StoreTest, public ::testing::WithParamInterface<CleanupCase> {};

TEST_P(CleanupRuleTest, RemovesByTheRules) {
  const CleanupCase& c = GetParam();
  gonePids_ = {kGonePid};
  prefs_->setHideFinishedAfter(c.hideAfter);
  ProcessContext context;
  context.agentPID = c.pid;
  auto bridge =
      send(AgentKind::claude,
           event(c.pending ? "PermissionRequest" : "Ping", {{"tool_name", "Bash"}}), context);
  // Set after the event, because a permission request puts the session in needsAttention itself
  // and would overwrite the status of the row.
  find(AgentKind::claude)->setStatus(c.status);
  clock_.advance(c.quietSeconds * 1000);
  store_->cleanup();
  EXPECT_EQ(find(AgentKind::claude) == nullptr, c.removed);
  // Staying in the list is not enough: the bridge must still be waiting, neither answered nor
  // closed by the pass.
  if (c.pending) { EXPECT_EQ(bridge->read(100).state, BridgeView::State::open); }
}

const AgentStatus kCleanupBash = AgentStatus::runningTool("Bash");

// The rows fix both the limits and their precedence. Ended sessions go after more than 30 s, so 30
// stays and 31 goes; with a limit of 600, done goes at 601 and stays at 599. A gone process
// removes the session at once, even when hiding is off, while a missing pid is not taken for a
// gone process. A pending decision outranks these rules: that session has ended, been quiet for an
// hour and lost its process, and it stays.
INSTANTIATE_TEST_SUITE_P(
    Rules, CleanupRuleTest,
    ::testing::Values(
        CleanupCase{"pending_ended_gone_stays", AgentStatus::ended(), 3600, kGonePid, 600, true,
                    false},
        CleanupCase{"ended_at_30s_stays", AgentStatus::ended(), 30, kLivePid, 600, false, false},
        CleanupCase{"ended_after_30s_goes", AgentStatus::ended(), 31, kLivePid, 600, false, true},
        CleanupCase{"done_quiet_601s_goes", AgentStatus::done(), 601, kLivePid, 600, false, true},
        CleanupCase{"idle_quiet_601s_goes", AgentStatus::idle(), 601, std::nullopt, 600, false,
                    true},
        CleanupCase{"done_quiet_599s_stays", AgentStatus::done(), 599, kLivePid, 600, false, false},
        CleanupCase{"thinking_quiet_long_live_stays", AgentStatus::thinking(), 601, kLivePid, 600,
                    false, false},
        CleanupCase{"working_gone_goes", kCleanupBash, 0, kGonePid, 600, false, true},
        CleanupCase{"needs_attention_gone_goes", AgentStatus::needsAttention(), 0, kGonePid, 600,
                    false, true},
        CleanupCase{"needs_attention_no_pid_stays", AgentStatus::needsAttention(), 99999,
                    std::nullopt, 600, false, false},
        CleanupCase{"never_hide_done_stays", AgentStatus::done(), 99999, kLivePid, 0, false, false},
        CleanupCase{"never_hide_no_pid_stays", AgentStatus::idle(), 99999, std::nullopt, 0, false,
                    false},
        CleanupCase{"never_hide_gone_goes", AgentStatus::done(), 0, kGonePid, 0, false, true},
        CleanupCase{"negative_hide_is_never", AgentStatus::idle(), 99999, kLivePid, -5, false,
                    false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StoreTest, CleanupKeepsTheOrderOfTheRest) {
  for (const char* id : {"a", "b", "c"}) send(AgentKind::claude, event("Ping", {}, id));
  find(AgentKind::claude, "b")->setStatus(AgentStatus::ended());
  clock_.advance(31'000);
  // Refreshes the two neighbours, so that b alone has been quiet for 31 s and the removal comes
  // from the middle of the list.
  for (const char* id : {"a", "c"}) find(AgentKind::claude, id)->setUpdatedAt(clock_.now());
  store_->cleanup();
  ASSERT_EQ(store_->sessions().size(), 2u);
  EXPECT_EQ(store_->sessions()[0]->sessionID(), "a");
  EXPECT_EQ(store_->sessions()[1]->sessionID(), "c");
}

TEST_F(StoreTest, RealProcessTestCountsOnlyMissingProcesses) {
  // A separate store is needed because the one of the fixture asks the fake process table.
  AgentStore plain(*prefs_, clock_);  // the default test: kill with signal 0
  ProcessContext self;
  self.agentPID = qint32(QCoreApplication::applicationPid());
  ProcessContext init;
  init.agentPID = 1;  // another user's process where tests do not run as root: EPERM
  ProcessContext missing;
  missing.agentPID = 0x7ffffff0;
  for (const auto& [id, context] :
       {std::pair{"self", self}, {"init", init}, {"missing", missing}}) {
    FakeBridge bridge(
        ZizoduRequest{"R", AgentKind::claude,
                      json{{"hook_event_name", "Ping"}, {"session_id", id}}.dump(), false, context},
        queue_);
    plain.handle(bridge.connection());
    // Relies on new sessions being appended, so the last one is the one just created. A thinking
    // session is not hidden for being quiet, which leaves the process test as the one reason to
    // remove it.
    plain.sessions().back()->setStatus(AgentStatus::thinking());
  }
  plain.cleanup();
  // A signal refused with EPERM still proves that the process exists, so the session of pid 1
  // stays.
  ASSERT_EQ(plain.sessions().size(), 2u);
  EXPECT_EQ(plain.sessions()[0]->sessionID(), "self");
  EXPECT_EQ(plain.sessions()[1]->sessionID(), "init");
}

TEST_F(StoreTest, CleanupRunsEvery30sAndReconciliationEvery10sWhileASessionWorks) {
  const auto repeating = [this] {
    std::vector<int> intervals;
    for (const QTimer* timer : store_->findChildren<QTimer*>()) {
      // The single shot is the last-seen write, started by a request.
      if (!timer->isSingleShot() && timer->isActive()) intervals.push_back(timer->interval());
    }
    // findChildren gives no order by interval, so the list is sorted before it is compared.
    std::sort(intervals.begin(), intervals.end());
    return intervals;
  };
  // Nothing works: only the cleanup wakes, every 30 s.
  EXPECT_EQ(repeating(), (std::vector{30'000}));

  send(AgentKind::claude, event("UserPromptSubmit", {{"prompt", "go"}}));
  AgentSession* session = find(AgentKind::claude);
  ASSERT_TRUE(session && session->isWorking());
  EXPECT_EQ(repeating(), (std::vector{10'000, 30'000}));

  // The status is set on the session with no event sent, so the store must follow the session's
  // own changes to start and stop the 10 s timer.
  session->setStatus(AgentStatus::done());
  EXPECT_EQ(repeating(), (std::vector{30'000}));
  session->setStatus(AgentStatus::thinking());
  EXPECT_TRUE(store_->isReconciling());
  // The session leaves while it is still thinking. Its status never changes to stop the timer, so
  // the removal has to do it.
  store_->dismiss(session);
  EXPECT_FALSE(store_->isReconciling());
}

class ReconcileTest : public StoreTest {
 protected:
  // A Claude Code session thinking since now, with a transcript.
  AgentSession* thinkingWith(const std::string& transcript, AgentKind agent = AgentKind::claude) {
    const std::string path = dir_.write("t.jsonl", transcript);
    // The prompt read of a first path is not what this test is about: give it a prompt.
    send(agent, event("UserPromptSubmit", {{"prompt", "go"}, {"transcript_path", path}}));
    // Work started by the prompt has to finish before the signals are cleared, or a late result
    // could add one that the test would take for its own.
    settleBackgroundWork();
    signals_.clear();
    return find(agent);
  }
};

TEST_F(ReconcileTest, QuietSessionWhoseTurnEndedFinishes) {
  AgentSession* session =
      thinkingWith(ClaudeTranscript::user("go") + ClaudeTranscript::assistant("Shipped **it**.") +
                   ClaudeTranscript::turnEnded());
  session->setToolDetail(QString("x"));
  const QDateTime updated = session->updatedAt();

  clock_.advance(15'000);  // not more than 15 s: no candidate
  store_->reconcileQuietSessions();
  settleBackgroundWork();
  EXPECT_EQ(session->status(), AgentStatus::thinking());

  clock_.advance(1'000);
  // Now 16 s quiet, past the limit of 15. The transcript is read in the background, so the status
  // is checked after that work has settled.
  store_->reconcileQuietSessions();
  settleBackgroundWork();
  EXPECT_EQ(session->status(), AgentStatus::done());
  // The last message comes from the transcript with its Markdown marks removed.
  EXPECT_EQ(session->lastMessage(), QString("Shipped it."));
  EXPECT_EQ(session->toolDetail(), std::nullopt);
  // Finishing a session this way is not activity: its quiet time goes on counting from the last
  // event.
  EXPECT_EQ(session->updatedAt(), updated);
  EXPECT_EQ(signalsFor(session->id()), std::vector{AgentSignal::finished});
}

TEST_F(ReconcileTest, EventDuringTheReadWins) {
  AgentSession* session =
      thinkingWith(ClaudeTranscript::assistant("done") + ClaudeTranscript::turnEnded());
  clock_.advance(16'000);
  store_->reconcileQuietSessions();
  send(AgentKind::claude, event("PreToolUse", {{"tool_name", "Bash"}}));  // before the result
  settleBackgroundWork();
  // The transcript read said that the turn had ended, but the session has moved on since the read
  // began. The result is dropped, and no finished signal goes out.
  EXPECT_EQ(session->status(), AgentStatus::runningTool("Bash"));
  EXPECT_TRUE(signals_.empty());
}

TEST_F(ReconcileTest, RunningTurnAndOtherAgentsStay) {
  // An ended turn followed by a new user entry is a running turn, so the end of the file decides
  // and not the mere presence of a turn end.
  AgentSession* running =
      thinkingWith(ClaudeTranscript::turnEnded() + ClaudeTranscript::user("more"));
  send(AgentKind::cursor, event("PreToolUse", {{"transcript_path", dir_.file("t.jsonl")}}));
  AgentSession* cursor = find(AgentKind::cursor);
  settleBackgroundWork();
  clock_.advance(60'000);
  store_->reconcileQuietSessions();
  settleBackgroundWork();
  EXPECT_EQ(running->status(), AgentStatus::thinking());
  EXPECT_TRUE(cursor->isWorking());
}

TEST_F(ReconcileTest, SessionWithADecisionIsNotAsked) {
  AgentSession* session = thinkingWith(ClaudeTranscript::turnEnded());
  auto bridge = send(AgentKind::claude, event("PermissionRequest", {{"tool_name", "Bash"}}));
  // The request had set needsAttention. With thinking restored, a finished transcript and 60 s of
  // quiet, the pending decision is what keeps this session from being finished.
  session->setStatus(AgentStatus::thinking());
  clock_.advance(60'000);
  store_->reconcileQuietSessions();
  settleBackgroundWork();
  EXPECT_EQ(session->status(), AgentStatus::thinking());
}

TEST_F(StoreTest, DismissWithdrawsDecisionsAndRemovesTheSession) {
  auto first = send(AgentKind::claude, event("PermissionRequest", {{"tool_name", "Bash"}}));
  auto second = send(AgentKind::claude, event("PermissionRequest", {{"tool_name", "Read"}}));
  send(AgentKind::claude, event("Ping", {}, "other"));
  AgentSession* session = find(AgentKind::claude);
  QSignalSpy spy(store_.get(), &AgentStore::sessionsChanged);
  signals_.clear();

  store_->dismiss(session);
  // Both waiting bridges are released with an empty reply, which carries neither an allow nor a
  // deny.
  EXPECT_TRUE(first->read().isEmptyReply());
  EXPECT_TRUE(second->read().isEmptyReply());
  EXPECT_EQ(find(AgentKind::claude), nullptr);
  EXPECT_EQ(store_->sessions().size(), 1u);
  // Withdrawing two decisions and removing their session is reported as one change of the list.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(signals_.empty());

  // A later event with the same session id makes a new session, and nothing of the withdrawn
  // decisions comes back with it.
  send(AgentKind::claude, event("Ping"));
  ASSERT_TRUE(find(AgentKind::claude));
  EXPECT_TRUE(find(AgentKind::claude)->pending().empty());
}

}  // namespace
