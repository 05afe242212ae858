// Event handling: the status move of every event, the fields each event sets, session lookup,
// requests that are ignored, the last-seen record and the background prompt read.

#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "Agents/Sessions/AgentActivity.h"
#include "StoreFixture.h"

using nlohmann::json;
using Kind = AgentStatus::Kind;

namespace {

// One row of the status table. The session is put into before, the payload is sent, and the
// resulting status and the list of signals must match exactly, so an empty signals list asserts
// that the event raises none.
struct StatusCase {
  const char* label;
  AgentStatus before;
  json payload;  // hook_event_name and extras; the session id is added
  AgentStatus after;
  std::vector<AgentSignal> signals;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label for a failing
// row instead of a dump of the struct's bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.label; }

// Merges the extras over the event name with update(), which overwrites equal keys. For example,
// named("PreToolUse", {{"tool_name", "Read"}}) gives an object with hook_event_name "PreToolUse"
// and tool_name "Read".
json named(const char* name, json extra = json::object()) {
  json payload = {{"hook_event_name", name}};
  payload.update(extra);
  return payload;
}

const AgentStatus kEventsBash = AgentStatus::runningTool("Bash");

class StatusMoveTest : public StoreTest, public ::testing::WithParamInterface<StatusCase> {};

// Runs one row in three steps: create the session, force its starting status, then send the event
// under test. The session must exist first, because a row such as start_ended needs a state that a
// new session would not have.
TEST_P(StatusMoveTest, MovesAsTheEventTableSays) {
  const StatusCase& c = GetParam();
  send(AgentKind::claude, event("Ping"));  // makes the session without a signal
  AgentSession* session = find(AgentKind::claude);
  ASSERT_TRUE(session);
  // Set directly and not through events, so that no signal of a preparing event gets into the list
  // compared below.
  session->setStatus(c.before);

  // GetParam() returns a const reference, so the session id goes into a copy. "s1" is the id under
  // which the Ping made the session; another id would create a second session and leave this one
  // untouched.
  json payload = c.payload;
  payload["session_id"] = "s1";
  auto bridge = send(AgentKind::claude, payload);

  EXPECT_EQ(session->status(), c.after)
      << session->statusKind().toStdString() << " " << session->statusTool().toStdString();
  // Vectors compare by order and length, so an extra or repeated signal fails the row as well.
  EXPECT_EQ(signalsFor(session->id()), c.signals);
  // Closing without a word is a different outcome from the empty reply that withdrawn or malformed
  // requests get in the tests below.
  EXPECT_EQ(bridge->read().state, BridgeView::State::closedSilently) << "no reply expected";
}

// SessionStart turns idle, waiting, done and ended sessions idle but leaves a running tool or a
// compaction alone, and signals in either case. The events after a tool lead back to thinking,
// except from done and needsAttention, which a late event must not undo. Tool names are
// normalised: "exec_command" shows as "Bash" and a missing name as "Tool". Event names are
// case-sensitive, so "stop" changes nothing, while the "waiting for your input" text matches in
// capitals too. The labels become test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryEvent, StatusMoveTest,
    ::testing::Values(
        StatusCase{"start_idle",
                   AgentStatus::idle(),
                   named("SessionStart"),
                   AgentStatus::idle(),
                   {AgentSignal::sessionStarted}},
        StatusCase{"start_needs",
                   AgentStatus::needsAttention(),
                   named("SessionStart"),
                   AgentStatus::idle(),
                   {AgentSignal::sessionStarted}},
        StatusCase{"start_done",
                   AgentStatus::done(),
                   named("SessionStart"),
                   AgentStatus::idle(),
                   {AgentSignal::sessionStarted}},
        StatusCase{"start_ended",
                   AgentStatus::ended(),
                   named("SessionStart"),
                   AgentStatus::idle(),
                   {AgentSignal::sessionStarted}},
        StatusCase{"start_keeps_tool",
                   kEventsBash,
                   named("SessionStart"),
                   kEventsBash,
                   {AgentSignal::sessionStarted}},
        StatusCase{"start_keeps_compacting",
                   AgentStatus::compacting(),
                   named("SessionStart"),
                   AgentStatus::compacting(),
                   {AgentSignal::sessionStarted}},
        StatusCase{"prompt",
                   AgentStatus::done(),
                   named("UserPromptSubmit", {{"prompt", "hi"}}),
                   AgentStatus::thinking(),
                   {AgentSignal::promptSubmitted}},
        StatusCase{"pre_tool",
                   AgentStatus::thinking(),
                   named("PreToolUse", {{"tool_name", "exec_command"}}),
                   AgentStatus::runningTool("Bash"),
                   {}},
        StatusCase{"pre_tool_unnamed",
                   AgentStatus::idle(),
                   named("PreToolUse"),
                   AgentStatus::runningTool("Tool"),
                   {}},
        StatusCase{"pre_tool_after_end",
                   AgentStatus::ended(),
                   named("PreToolUse", {{"tool_name", "Read"}}),
                   AgentStatus::runningTool("Read"),
                   {}},
        StatusCase{"post_tool",
                   kEventsBash,
                   named("PostToolUse", {{"tool_name", "Bash"}}),
                   AgentStatus::thinking(),
                   {}},
        StatusCase{
            "post_failure", kEventsBash, named("PostToolUseFailure"), AgentStatus::thinking(), {}},
        StatusCase{"post_batch",
                   AgentStatus::compacting(),
                   named("PostToolBatch"),
                   AgentStatus::thinking(),
                   {}},
        StatusCase{"permission_denied",
                   kEventsBash,
                   named("PermissionDenied"),
                   AgentStatus::thinking(),
                   {}},
        StatusCase{
            "post_tool_done", AgentStatus::done(), named("PostToolUse"), AgentStatus::done(), {}},
        StatusCase{"post_tool_needs",
                   AgentStatus::needsAttention(),
                   named("PostToolUse"),
                   AgentStatus::needsAttention(),
                   {}},
        StatusCase{"agent_response",
                   AgentStatus::thinking(),
                   named("AgentResponse", {{"message", "ok"}}),
                   AgentStatus::thinking(),
                   {}},
        StatusCase{"pre_compact",
                   AgentStatus::thinking(),
                   named("PreCompact"),
                   AgentStatus::compacting(),
                   {}},
        StatusCase{"post_compact",
                   AgentStatus::compacting(),
                   named("PostCompact"),
                   AgentStatus::thinking(),
                   {}},
        StatusCase{"subagent_start", kEventsBash, named("SubagentStart"), kEventsBash, {}},
        StatusCase{"subagent_stop", kEventsBash, named("SubagentStop"), kEventsBash, {}},
        StatusCase{"notification",
                   AgentStatus::thinking(),
                   named("Notification", {{"message", "Claude needs your permission"}}),
                   AgentStatus::needsAttention(),
                   {AgentSignal::needsAttention}},
        StatusCase{"notification_idle_prompt",
                   AgentStatus::done(),
                   named("Notification", {{"notification_type", "idle_prompt"}}),
                   AgentStatus::done(),
                   {}},
        StatusCase{"notification_waiting",
                   AgentStatus::done(),
                   named("Notification", {{"message", "Claude is WAITING FOR YOUR INPUT"}}),
                   AgentStatus::done(),
                   {}},
        StatusCase{"notification_auth",
                   AgentStatus::idle(),
                   named("Notification", {{"notification_type", "auth_success"}}),
                   AgentStatus::idle(),
                   {}},
        StatusCase{"stop",
                   kEventsBash,
                   named("Stop", {{"last_assistant_message", "Done."}}),
                   AgentStatus::done(),
                   {AgentSignal::finished}},
        StatusCase{"stop_failure",
                   AgentStatus::thinking(),
                   named("StopFailure"),
                   AgentStatus::done(),
                   {AgentSignal::finished}},
        StatusCase{"session_end",
                   AgentStatus::thinking(),
                   named("SessionEnd"),
                   AgentStatus::ended(),
                   {AgentSignal::ended}},
        StatusCase{
            "lower_case_stop", AgentStatus::thinking(), named("stop"), AgentStatus::thinking(), {}},
        StatusCase{"unknown_revives_ended",
                   AgentStatus::ended(),
                   named("Whatever"),
                   AgentStatus::idle(),
                   {}}),
    [](const auto& info) { return std::string(info.param.label); });

// The permission request is tested outside the table because its bridge is not closed after the
// event.
TEST_F(StoreTest, PermissionRequestNeedsAttentionAndWaits) {
  auto bridge = send(AgentKind::claude, event("PermissionRequest", {{"tool_name", "Bash"}}));
  AgentSession* session = find(AgentKind::claude);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->status(), AgentStatus::needsAttention());
  EXPECT_EQ(signalsFor(session->id()), std::vector{AgentSignal::needsAttention});
  // The connection is still open after the event has been handled: the request is held until
  // something decides or withdraws it.
  EXPECT_EQ(bridge->read(200).state, BridgeView::State::open);
}

TEST_F(StoreTest, PromptSetsItsFieldsAndCountsOnlyRealPrompts) {
  // The tool use and the response fill the activity, tool detail and last message first, so that
  // the checks after the prompt can tell a cleared field from one that was never set.
  send(AgentKind::claude,
       event("PreToolUse", {{"tool_name", "Read"}, {"tool_input", {{"file_path", "/a/b.c"}}}}));
  send(AgentKind::claude, event("AgentResponse", {{"message", "**Old** reply"}}));
  AgentSession* session = find(AgentKind::claude);
  ASSERT_TRUE(session);
  // An agent response is stored with its Markdown marks removed, unlike a notification's message.
  EXPECT_EQ(session->lastMessage(), QString("Old reply"));

  // The count is compared with a reading taken here, so prompts counted earlier do not matter.
  const int before = AgentActivity::prompts(AgentKind::claude, 1, clock_);
  send(AgentKind::claude, event("UserPromptSubmit", {{"prompt", "fix the\nbuild"}}));
  // The line break becomes a space, since the stored prompt is a one-line preview.
  EXPECT_EQ(session->lastPrompt(), QString("fix the build"));
  // Activity and last message belong to the turn before, so a new prompt clears both, while the
  // tool detail survives.
  EXPECT_EQ(session->activity(), std::nullopt);
  EXPECT_EQ(session->lastMessage(), std::nullopt);
  EXPECT_EQ(session->toolDetail(), QString("b.c")) << "kept";
  // Exact equality is possible because the test clock stands still until advance() is called.
  EXPECT_EQ(session->turnStartedAt(), clock_.now());
  EXPECT_EQ(AgentActivity::prompts(AgentKind::claude, 1, clock_), before + 1);

  // Text the agent injected is no prompt: nothing counted, the last prompt stays.
  send(AgentKind::claude, event("UserPromptSubmit", {{"prompt", "<system-reminder>x"}}));
  EXPECT_EQ(session->lastPrompt(), QString("fix the build"));
  EXPECT_EQ(AgentActivity::prompts(AgentKind::claude, 1, clock_), before + 1);
}

TEST_F(StoreTest, ToolUseShowsSummaryAndActivity) {
  // The summary is only the last part of the path: "/src/main.c" gives the detail "main.c" and the
  // activity "Reading main.c".
  send(AgentKind::claude, event("PreToolUse", {{"tool_name", "Read"},
                                               {"tool_input", {{"file_path", "/src/main.c"}}}}));
  AgentSession* session = find(AgentKind::claude);
  EXPECT_EQ(session->toolDetail(), QString("main.c"));
  EXPECT_EQ(session->activity(), QString("Reading main.c"));

  // The end of the tool clears the detail but not the activity, so the two fields have different
  // lifetimes.
  send(AgentKind::claude, event("PostToolUse", {{"tool_name", "Read"}}));
  EXPECT_EQ(session->toolDetail(), std::nullopt);
  EXPECT_EQ(session->activity(), QString("Reading main.c")) << "kept after the tool";

  // A "tool_input" that is a string counts as absent.
  send(AgentKind::claude, event("PreToolUse", {{"tool_name", "Read"}, {"tool_input", "x"}}));
  EXPECT_EQ(session->toolDetail(), std::nullopt);
}

TEST_F(StoreTest, ToolUseOfTheCallAwaitingADecisionKeepsTheSessionWaiting) {
  // OpenCode's before-hook and permission request race; the before-hook may come second.
  const json bash = {{"tool_name", "Bash"}, {"tool_input", {{"command", "rm -rf build"}}}};
  // The bridge is kept in a variable so that its state can be read again after the tool event.
  auto waiting = send(AgentKind::opencode, event("PermissionRequest", bash));
  AgentSession* session = find(AgentKind::opencode);
  ASSERT_TRUE(session);
  ASSERT_EQ(session->pending().size(), 1u);

  // Tool name and input both equal those of the pending request, so this is the call that is still
  // being decided. Moving to runningTool here would hide the question from the user; only the
  // detail is updated.
  send(AgentKind::opencode, event("PreToolUse", bash));
  EXPECT_EQ(session->status(), AgentStatus::needsAttention());
  EXPECT_EQ(session->toolDetail(), QString("rm -rf build"));
  EXPECT_EQ(waiting->read(200).state, BridgeView::State::open);

  // Another call, or another tool with the same input, runs.
  send(AgentKind::opencode,
       event("PreToolUse", {{"tool_name", "Bash"}, {"tool_input", {{"command", "ls"}}}}));
  EXPECT_EQ(session->status(), AgentStatus::runningTool("Bash"));
  // The input equals the pending one but the tool is Read, so the event does not match the pending
  // request. Comparing inputs alone would wrongly keep the session waiting.
  send(AgentKind::opencode,
       event("PreToolUse", {{"tool_name", "Read"}, {"tool_input", bash["tool_input"]}}));
  EXPECT_EQ(session->status(), AgentStatus::runningTool("Read"));
}

TEST_F(StoreTest, SubagentCountNeverGoesBelowZero) {
  // A stop without a start also creates the session here, and its count must stay at 0.
  send(AgentKind::claude, event("SubagentStop"));
  AgentSession* session = find(AgentKind::claude);
  EXPECT_EQ(session->activeSubagents(), 0);
  send(AgentKind::claude, event("SubagentStart"));
  send(AgentKind::claude, event("SubagentStart"));
  send(AgentKind::claude, event("SubagentStop"));
  // From 0, two starts and one stop give 1. Had the first stop taken the count to -1, the result
  // would be 0, so this also catches a negative value that the getter might hide.
  EXPECT_EQ(session->activeSubagents(), 1);
}

TEST_F(StoreTest, NotificationKeepsItsMessageAsItCame) {
  send(AgentKind::claude, event("Notification"));
  AgentSession* session = find(AgentKind::claude);
  EXPECT_EQ(session->status(), AgentStatus::needsAttention());
  // A notification without a message stores an empty string, not an absent value.
  EXPECT_EQ(session->lastMessage(), QString(""));

  send(AgentKind::claude, event("Notification", {{"message", "**Needs** you"}}));
  // The asterisks stay: notification text does not pass through the Markdown clean-up that agent
  // responses get.
  EXPECT_EQ(session->lastMessage(), QString("**Needs** you"));
}

TEST_F(StoreTest, NotificationIsIgnoredWhileADecisionWaits) {
  auto waiting = send(AgentKind::claude, event("PermissionRequest", {{"tool_name", "Bash"}}));
  AgentSession* session = find(AgentKind::claude);
  // Drops the needsAttention signal raised by the permission request, so that the check below sees
  // only what the notification adds.
  signals_.clear();
  send(AgentKind::claude, event("Notification", {{"message", "look"}}));
  EXPECT_TRUE(signals_.empty());
  // The message is not stored either: the notification is dropped as a whole, not just its signal.
  EXPECT_EQ(session->lastMessage(), std::nullopt);
}

// Checks the order of sources for the last message: the payload first, then the transcript, and
// the value already stored when neither has one.
TEST_F(StoreTest, StopTakesItsLastMessageFromPayloadThenTranscript) {
  send(AgentKind::claude, event("AgentResponse", {{"message", "earlier"}}));
  AgentSession* session = find(AgentKind::claude);

  // No message and no transcript: the earlier one stays.
  send(AgentKind::claude, event("Stop"));
  EXPECT_EQ(session->lastMessage(), QString("earlier"));

  // An empty message is a message.
  send(AgentKind::claude, event("Stop", {{"last_assistant_message", ""}}));
  EXPECT_EQ(session->lastMessage(), QString(""));

  const std::string path = dir_.write(
      "t.jsonl", ClaudeTranscript::user("go") + ClaudeTranscript::assistant("All `done`."));
  // The path is set on the session itself, so the StopFailure payload carries neither a message
  // nor a path and the store must fall back to what the session knows.
  session->setTranscriptPath(QString::fromStdString(path));
  send(AgentKind::claude, event("StopFailure"));
  // The text is there right after send(), without the waiting that the background prompt read
  // needs. It is cleaned like a response: "All `done`." loses its backticks.
  EXPECT_EQ(session->lastMessage(), QString("All done."));
}

TEST_F(StoreTest, StopEndAndPromptWithdrawEveryWaitingDecision) {
  // The rounds share session s1, so each event has to leave it usable for the next one. SessionEnd
  // comes last, and the permission requests of a round run on whatever status the round before
  // left.
  for (const char* name : {"UserPromptSubmit", "Stop", "StopFailure", "SessionEnd"}) {
    SCOPED_TRACE(name);
    auto first = send(AgentKind::claude, event("PermissionRequest", {{"tool_name", "Bash"}}));
    auto second = send(AgentKind::claude, event("PermissionRequest", {{"tool_name", "Write"}}));
    AgentSession* session = find(AgentKind::claude);
    // Exactly two also proves that the round before left nothing pending; otherwise the count
    // would be higher from the second round on.
    ASSERT_EQ(session->pending().size(), 2u);
    send(AgentKind::claude, event(name));
    EXPECT_TRUE(session->pending().empty());
    // Each withdrawn request gets the empty reply, so no helper is left waiting for a decision
    // that can no longer come.
    EXPECT_TRUE(first->read().isEmptyReply());
    EXPECT_TRUE(second->read().isEmptyReply());
  }
}

// Both agents use the session id "s1". The store keeps them apart by putting the agent in front,
// as in "claude:s1" and "codex:s1", and lists sessions in the order of their creation.
TEST_F(StoreTest, FindsSessionsByAgentAndID) {
  send(AgentKind::claude, event("Ping", {{"cwd", "/work/a"}}));
  send(AgentKind::codex, event("Ping", {{"cwd", "/work/b"}}));
  ASSERT_EQ(store_->sessions().size(), 2u);
  EXPECT_EQ(store_->sessions()[0]->id(), "claude:s1");
  EXPECT_EQ(store_->sessions()[1]->id(), "codex:s1");

  // An empty folder keeps the known one; a new session made so has an empty folder.
  send(AgentKind::claude, event("Ping", {{"cwd", ""}}));
  EXPECT_EQ(find(AgentKind::claude)->cwd(), "/work/a");
  send(AgentKind::claude, event("Ping", {{"cwd", ""}}, "s2"));
  EXPECT_EQ(find(AgentKind::claude, "s2")->cwd(), "");
}

TEST_F(StoreTest, ContextWithoutTerminalKeepsTheEarlierOne) {
  ProcessContext terminal;
  terminal.tty = "/dev/pts/3";
  terminal.agentPID = 100;
  send(AgentKind::claude, event("Ping"), terminal);
  AgentSession* session = find(AgentKind::claude);

  ProcessContext helper;
  helper.agentPID = 200;
  send(AgentKind::claude, event("Ping"), helper);
  // The helper context has no tty, so it is dropped as a whole. Its process id 200 must not be
  // mixed into the stored context, which keeps 100.
  EXPECT_EQ(session->context(), terminal);

  ProcessContext other;
  other.tty = "/dev/pts/4";
  send(AgentKind::claude, event("Ping"), other);
  // A context with a tty replaces the earlier one completely; no field of the old terminal is
  // carried over.
  EXPECT_EQ(session->context(), other);
}

TEST_F(StoreTest, EndedSessionRevivesWithItsStartTime) {
  send(AgentKind::claude, event("SessionStart"));
  AgentSession* session = find(AgentKind::claude);
  const QDateTime started = session->startedAt();
  send(AgentKind::claude, event("SessionEnd"));
  // Time has to pass before the revival, or a start time that was wrongly reset would equal the
  // old one and the test could not notice.
  clock_.advance(5000);
  // A tool event revives the session without a SessionStart, so it counts as the same session
  // going on.
  send(AgentKind::claude, event("PreToolUse", {{"tool_name", "Bash"}}));
  EXPECT_EQ(session->status(), AgentStatus::runningTool("Bash"));
  EXPECT_EQ(session->startedAt(), started);
}

TEST_F(StoreTest, StartWhileWorkingResetsStartTime) {
  send(AgentKind::claude, event("PreToolUse", {{"tool_name", "Bash"}}));
  AgentSession* session = find(AgentKind::claude);
  clock_.advance(7000);
  // SessionStart sets the start time anew even though the running tool keeps its status; the two
  // are decided separately.
  send(AgentKind::claude, event("SessionStart"));
  EXPECT_EQ(session->startedAt(), clock_.now());
  EXPECT_EQ(session->status(), AgentStatus::runningTool("Bash"));
}

TEST_F(StoreTest, EveryAcceptedEventRefreshesUpdatedAtAndModel) {
  send(AgentKind::claude, event("Ping"));
  AgentSession* session = find(AgentKind::claude);
  clock_.advance(3000);
  // The event name is unknown, yet the update time and the model are taken, so both are handled
  // apart from the per-event logic.
  send(AgentKind::claude, event("NoSuchEvent", {{"model", "opus"}}));
  EXPECT_EQ(session->updatedAt(), clock_.now());
  EXPECT_EQ(session->model(), QString("opus"));
  // A model that is not a string is ignored and does not clear the known one.
  send(AgentKind::claude, event("NoSuchEvent", {{"model", 5}}));
  EXPECT_EQ(session->model(), QString("opus"));
}

// A tool input nested this deeply overflows the stack of whoever copies it.
std::string deeplyNested(const std::string& event, size_t depth) {
  // Opening and closing brackets are equal in number, so the text is well-formed JSON and only its
  // depth is a problem. With depth 2 the input would be {"x":[[]]}.
  return R"({"hook_event_name":")" + event +
         R"(","session_id":"s1","tool_name":"Bash","tool_input":{"x":)" + std::string(depth, '[') +
         std::string(depth, ']') + "}}";
}

TEST_F(StoreTest, MalformedRequestsGetTheEmptyReplyAndMakeNoSession) {
  // The rows fail at different stages: text that is no JSON, JSON that is no object, a missing or
  // numeric session id, a numeric event name, and nesting too deep to copy. The last two differ in
  // the event, as a plain event and a permission request must both be refused.
  const std::vector<std::string> payloads = {
      "not json",
      "[1,2]",
      R"({"hook_event_name":"PermissionRequest"})",
      R"({"hook_event_name":"PermissionRequest","session_id":7})",
      R"({"hook_event_name":5,"session_id":"x"})",
      deeplyNested("PreToolUse", 300'000),
      deeplyNested("PermissionRequest", 300'000)};
  for (const std::string& payload : payloads) {
    // The nested payloads are over 600,000 characters long, so only the beginning goes into the
    // failure message.
    SCOPED_TRACE(payload.substr(0, 80));
    auto bridge = sendRaw(AgentKind::claude, payload, /*expectsReply=*/true);
    EXPECT_TRUE(bridge->read().isEmptyReply());
  }
  // Checked after all payloads, so a session left by any one of them would show.
  EXPECT_TRUE(store_->sessions().empty());
  EXPECT_TRUE(store_->lastSeen().count(AgentKind::claude)) << "seen all the same";
}

TEST_F(StoreTest, AgentWithTrackingOffIsOnlyNotedAsSeen) {
  prefs_->setAgentEnabled(AgentKind::codex, false);
  // A permission request is the hardest case, since it would otherwise be held open. With tracking
  // off it is answered at once with the empty reply.
  auto bridge = send(AgentKind::codex, event("PermissionRequest", {{"tool_name", "Bash"}}));
  EXPECT_TRUE(bridge->read().isEmptyReply());
  EXPECT_TRUE(store_->sessions().empty());
  EXPECT_TRUE(signals_.empty());
  EXPECT_EQ(store_->lastSeen().at(AgentKind::codex), clock_.now());
}

// The time is noted at once but written to the settings file only after the request, never
// while it is handled; at most once per 20 s, and when the store goes.
TEST_F(StoreTest, LastSeenIsWrittenAtMostOncePer20SecondsAndNeverDuringARequest) {
  QSignalSpy spy(store_.get(), &AgentStore::lastSeenChanged);
  const QDateTime first = clock_.now();
  send(AgentKind::claude, event("Ping"));
  // The change is signalled immediately, while the settings file still lacks the key, so listeners
  // do not depend on the write.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(QSettings().contains("lastSeen.claude")) << "written during the request";
  // qWaitFor runs the event loop, which the delayed write needs in order to happen. The 10 s on
  // top of the delay are slack for a slow machine.
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return QSettings().contains("lastSeen.claude"); },
      AgentStore::kLastSeenWriteDelayMs + 10'000));
  EXPECT_EQ(QSettings().value("lastSeen.claude").toDateTime(), first);

  clock_.advance(5000);
  send(AgentKind::claude, event("Ping"));
  EXPECT_EQ(spy.count(), 1);
  // The value stays at the first time instead of moving with each event. The 20 s are therefore
  // counted from the last noted time, and a steady stream of events cannot push the next update
  // away.
  EXPECT_EQ(store_->lastSeen().at(AgentKind::claude), first);

  clock_.advance(15000);  // 20 s after the first
  send(AgentKind::claude, event("Ping"));
  // 5 s and 15 s make exactly 20 s, so the limit itself already counts as due.
  EXPECT_EQ(spy.count(), 2);
  // The new time is noted but its write is still outstanding, which sets up the next step.
  EXPECT_EQ(QSettings().value("lastSeen.claude").toDateTime(), first);
  // Destroying the store must write the outstanding time, or it would be lost when the program
  // quits within the delay.
  store_.reset();
  EXPECT_EQ(QSettings().value("lastSeen.claude").toDateTime(), clock_.now());
}

TEST_F(StoreTest, LastSeenIsReadAtCreationAndOnlyDatesCount) {
  const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  {
    // The inner scope destroys the QSettings object, which writes its changes out before the new
    // store reads them.
    QSettings settings;
    settings.setValue("lastSeen.claude", when);
    settings.setValue("lastSeen.codex", "yesterday");
  }
  // A second store is needed because the values are read at creation and the fixture's store
  // already exists.
  AgentStore fresh(*prefs_, clock_);
  // "yesterday" does not convert to a date, so Codex gets no entry at all rather than an invalid
  // time.
  EXPECT_EQ(fresh.lastSeen().size(), 1u);
  EXPECT_EQ(fresh.lastSeen().at(AgentKind::claude), when);
}

TEST_F(StoreTest, FirstTranscriptPathReadsThePromptOnce) {
  const std::string path = dir_.write(
      "p.jsonl", ClaudeTranscript::user("refactor the parser") + ClaudeTranscript::assistant("ok"));
  send(AgentKind::claude, event("PreToolUse", {{"transcript_path", path}}));
  AgentSession* session = find(AgentKind::claude);
  // The result arrives through the event loop, so the test has to keep it running while it waits.
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->lastPrompt().has_value(); }, 5000));
  EXPECT_EQ(session->lastPrompt(), QString("refactor the parser"));

  // A later path starts no read, even when the first held no prompt; neither does a prompt
  // event, whose own prompt counts.
  const std::string empty = dir_.write("empty.jsonl", "");
  send(AgentKind::claude, event("Ping", {{"transcript_path", empty}}, "s2"));
  send(AgentKind::claude, event("Ping", {{"transcript_path", path}}, "s2"));
  send(AgentKind::claude, event("UserPromptSubmit", {{"transcript_path", path}}, "s3"));
  // Lets any read that was started finish first. Without this the absent prompts below would prove
  // nothing, since a wrongly started read might simply not be done yet.
  settleBackgroundWork();
  EXPECT_EQ(find(AgentKind::claude, "s2")->lastPrompt(), std::nullopt);
  // The file at this path does hold a prompt, so a read started by the prompt event would have
  // shown up here.
  EXPECT_EQ(find(AgentKind::claude, "s3")->lastPrompt(), std::nullopt);
}

TEST_F(StoreTest, PromptSubmittedDuringTheReadWins) {
  const std::string path = dir_.write("p.jsonl", ClaudeTranscript::user("from the file"));
  // Starts the background read whose result will come too late.
  send(AgentKind::claude, event("Ping", {{"transcript_path", path}}));
  // The read's result is applied on the main thread, after this handler: the prompt wins.
  send(AgentKind::claude, event("UserPromptSubmit", {{"prompt", "typed now"}}));
  // The read has to complete before the check, so that its result has had the chance to overwrite
  // the typed prompt.
  settleBackgroundWork();
  EXPECT_EQ(find(AgentKind::claude)->lastPrompt(), QString("typed now"));
}

}  // namespace
