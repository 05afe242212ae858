// Pending decisions: what a permission request becomes, every reply text, and the ways a
// decision leaves without an answer.

#include <QTest>

#include "Agents/Socket/ZizoduConnection.h"
#include "StoreFixture.h"

using nlohmann::json;

namespace {

// Serves both as input and, through dump(), as expected output, since the suggestions must come
// back unchanged in the reply.
const json kStoreSuggestions = json::array({{{"type", "addRules"},
                                             {"rules", {{{"toolName", "Bash"}}}},
                                             {"destination", "localSettings"}}});

// update() replaces whole top-level keys, so an extra tool_input takes the place of the default
// command and is not merged into it. The default is an empty object because update() throws when
// it is given null.
json storeBashRequest(json extra = json::object()) {
  json payload = {{"tool_name", "Bash"}, {"tool_input", {{"command", "rm -rf build"}}}};
  payload.update(extra);
  return payload;
}

// The second option has no description, which a valid question may leave out.
json questionInput() {
  return {
      {"questions",
       {{{"question", "Which database?"},
         {"header", "DB"},
         {"options", {{{"label", "SQLite"}, {"description", "embedded"}}, {{"label", "Postgres"}}}},
         {"multiSelect", false}}}}};
}

// One way of answering from the island, applied to the session's only decision.
using Action = std::function<void(AgentStore&, std::shared_ptr<PendingDecision>, AgentSession*)>;

struct ReplyCase {
  const char* label;
  AgentKind agent;
  json request;  // the PermissionRequest's payload without name and session
  Action action;
  // Compared as text, not as parsed JSON, so the order of keys and the absence of spaces matter
  // too.
  std::string printed;  // exactly what the bridge prints
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.label; }

class ReplyTest : public StoreTest, public ::testing::WithParamInterface<ReplyCase> {};

// Follows one request the whole way round: the bridge sends it, the store holds it as the
// session's single decision, the action answers it, and the bridge reads the reply. Whatever the
// choice, the decision must be gone afterwards and the session thinking again.
TEST_P(ReplyTest, WritesTheAgentsReply) {
  const ReplyCase& c = GetParam();
  auto bridge = send(c.agent, event("PermissionRequest", c.request));
  AgentSession* session = find(c.agent);
  ASSERT_TRUE(session);
  ASSERT_EQ(session->pending().size(), 1u);
  // The action takes its shared pointer by value, so the decision outlives its removal from the
  // list during the call.
  c.action(*store_, session->pending().front(), session);

  const BridgeView view = bridge->read();
  ASSERT_EQ(view.state, BridgeView::State::answered);
  EXPECT_EQ(view.stdoutText, c.printed);
  EXPECT_TRUE(session->pending().empty());
  EXPECT_EQ(session->status(), AgentStatus::thinking());
}

const Action kAllowAction = [](AgentStore& s, auto d, AgentSession* x) { s.allow(d, x, false); };
const Action kAlways = [](AgentStore& s, auto d, AgentSession* x) { s.allow(d, x, true); };
const Action kDenyAction = [](AgentStore& s, auto d, AgentSession* x) { s.deny(d, x); };
// The answer is free text and not one of the offered labels. It is filed under the full text of
// the question, which serves as its key.
const Action kAnswer = [](AgentStore& s, auto d, AgentSession* x) {
  s.answer(d, x, {{"Which database?", "SQLite, with WAL"}});
};
const Action kApprove = [](AgentStore& s, auto d, AgentSession* x) { s.approvePlan(d, x, false); };
const Action kApproveEdits = [](AgentStore& s, auto d, AgentSession* x) {
  s.approvePlan(d, x, true);
};
// Feedback made of white space counts as none, so the reply carries the default sentence.
const Action kKeepPlanningAction = [](AgentStore& s, auto d, AgentSession* x) {
  s.keepPlanning(d, x, "  \n");
};
// Real feedback is trimmed at both ends and then becomes the message of the denial.
const Action kKeepPlanningWhy = [](AgentStore& s, auto d, AgentSession* x) {
  s.keepPlanning(d, x, " split step 2\n");
};

// Wraps a decision the way the store prints it. nlohmann::json writes object keys in alphabetical
// order and without spaces, so "decision" stands before "hookEventName", and the inner texts keep
// to the same order.
std::string decisionHookOutput(const std::string& decision) {
  return R"({"hookSpecificOutput":{"decision":)" + decision +
         R"(,"hookEventName":"PermissionRequest"}})";
}

const std::string kPlainAllow = decisionHookOutput(R"({"behavior":"allow"})");

// "Always" adds updatedPermissions when the request offered suggestions and the agent is claude or
// opencode; with an empty list, or for codex, it falls back to a plain allow. Approving a plan
// with edits adds a setMode entry for the session. Replies to devin have a shape of their own,
// approve or block with a reason, and have no place for suggestions.
INSTANTIATE_TEST_SUITE_P(
    EveryChoice, ReplyTest,
    ::testing::Values(
        ReplyCase{"claude_allow", AgentKind::claude, storeBashRequest(), kAllowAction, kPlainAllow},
        ReplyCase{"codex_allow", AgentKind::codex, storeBashRequest(), kAllowAction, kPlainAllow},
        ReplyCase{"opencode_allow", AgentKind::opencode, storeBashRequest(), kAllowAction,
                  kPlainAllow},
        ReplyCase{"claude_deny", AgentKind::claude, storeBashRequest(), kDenyAction,
                  decisionHookOutput(
                      R"({"behavior":"deny","message":"The user denied this from Tamberlyn."})")},
        ReplyCase{"claude_always_with_suggestions", AgentKind::claude,
                  storeBashRequest({{"permission_suggestions", kStoreSuggestions}}), kAlways,
                  decisionHookOutput(R"({"behavior":"allow","updatedPermissions":)" +
                                     kStoreSuggestions.dump() + "}")},
        ReplyCase{"opencode_always_with_suggestions", AgentKind::opencode,
                  storeBashRequest({{"permission_suggestions", kStoreSuggestions}}), kAlways,
                  decisionHookOutput(R"({"behavior":"allow","updatedPermissions":)" +
                                     kStoreSuggestions.dump() + "}")},
        ReplyCase{"claude_always_without_suggestions", AgentKind::claude,
                  storeBashRequest({{"permission_suggestions", json::array()}}), kAlways,
                  kPlainAllow},
        ReplyCase{"codex_always_with_suggestions", AgentKind::codex,
                  storeBashRequest({{"permission_suggestions", kStoreSuggestions}}), kAlways,
                  kPlainAllow},
        ReplyCase{"claude_question",
                  AgentKind::claude,
                  {{"tool_name", "AskUserQuestion"}, {"tool_input", questionInput()}},
                  kAnswer,
                  [] {
                    // The reply repeats the whole original input and adds the answers to it, so
                    // the expected text is built from the same helper as the request.
                    json input = questionInput();
                    input["answers"] = {{"Which database?", "SQLite, with WAL"}};
                    return decisionHookOutput(
                        json{{"behavior", "allow"}, {"updatedInput", input}}.dump());
                  }()},
        ReplyCase{"claude_plan",
                  AgentKind::claude,
                  {{"tool_name", "ExitPlanMode"}, {"tool_input", {{"plan", "1. a"}}}},
                  kApprove,
                  kPlainAllow},
        ReplyCase{
            "opencode_plan_with_edits",
            AgentKind::opencode,
            {{"tool_name", "ExitPlanMode"}, {"tool_input", {{"plan", "1. a"}}}},
            kApproveEdits,
            decisionHookOutput(
                R"({"behavior":"allow","updatedPermissions":[{"destination":"session","mode":"acceptEdits","type":"setMode"}]})")},
        ReplyCase{"claude_keep_planning",
                  AgentKind::claude,
                  {{"tool_name", "ExitPlanMode"}},
                  kKeepPlanningAction,
                  decisionHookOutput(
                      R"({"behavior":"deny","message":"The user wants to keep planning."})")},
        ReplyCase{"claude_keep_planning_feedback",
                  AgentKind::claude,
                  {{"tool_name", "ExitPlanMode"}},
                  kKeepPlanningWhy,
                  decisionHookOutput(R"({"behavior":"deny","message":"split step 2"})")},
        ReplyCase{"devin_allow", AgentKind::devin, storeBashRequest(), kAllowAction,
                  R"({"decision":"approve"})"},
        ReplyCase{"devin_always", AgentKind::devin,
                  storeBashRequest({{"permission_suggestions", kStoreSuggestions}}), kAlways,
                  R"({"decision":"approve"})"},
        ReplyCase{"devin_deny", AgentKind::devin, storeBashRequest(), kDenyAction,
                  R"({"decision":"block","reason":"The user denied this from Tamberlyn."})"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReplyTextTest, DevinDenyWithoutMessageGetsTheDefaultReason) {
  // The default reason steps in when the message is missing and also when it is not a string, as
  // with the number 3 below. A denial made through the store brings its own message, so it does
  // not end up here.
  EXPECT_EQ(AgentStore::replyText(AgentKind::devin, {{"behavior", "deny"}}),
            R"({"decision":"block","reason":"Denied in Tamberlyn."})");
  EXPECT_EQ(AgentStore::replyText(AgentKind::devin, {{"behavior", "deny"}, {"message", 3}}),
            R"({"decision":"block","reason":"Denied in Tamberlyn."})");
}

TEST_F(StoreTest, PermissionDecisionCarriesItsRequest) {
  auto bridge = send(AgentKind::claude, event("PermissionRequest", storeBashRequest()));
  const auto& decision = find(AgentKind::claude)->pending().front();
  EXPECT_EQ(decision->id(), "REQ-1");
  EXPECT_EQ(decision->createdAt(), clock_.now());
  // Asserted before use, as the pointer is null for a question or a plan and the next lines read
  // through it.
  ASSERT_TRUE(decision->kind().permission());
  EXPECT_EQ(decision->kind().permission()->tool, "Bash");
  EXPECT_EQ(decision->kind().permission()->summary, "rm -rf build");
  EXPECT_EQ(decision->kind().permission()->detail, QString("rm -rf build"));
  EXPECT_EQ(decision->payload().at("tool_name"), "Bash");
}

TEST_F(StoreTest, ToolWithoutSummaryShowsItsRawName) {
  auto bridge =
      send(AgentKind::claude, event("PermissionRequest", {{"tool_name", "mcp__gh__list_prs"}}));
  const auto* permission = find(AgentKind::claude)->pending().front()->kind().permission();
  ASSERT_TRUE(permission);
  // The tool field holds a shortened name, here just "prs". With no input to sum up, the summary
  // keeps the full raw name, so the user can still tell which tool is meant.
  EXPECT_EQ(permission->tool, "prs");
  EXPECT_EQ(permission->summary, "mcp__gh__list_prs");
}

TEST_F(StoreTest, QuestionsAndPlansOnlyForClaudeAndOpenCode) {
  const json ask = {{"tool_name", "AskUserQuestion"}, {"tool_input", questionInput()}};
  auto codex = send(AgentKind::codex, event("PermissionRequest", ask));
  auto devin = send(AgentKind::devin, event("PermissionRequest", {{"tool_name", "ExitPlanMode"}}));
  auto claude =
      send(AgentKind::claude, event("PermissionRequest", {{"tool_name", "ExitPlanMode"}}));
  // The tool name alone does not decide the kind. For codex and devin the same names give an
  // ordinary permission, which is answered with allow or deny.
  EXPECT_EQ(find(AgentKind::codex)->pending().front()->kind().kind(),
            DecisionKind::Kind::permission);
  EXPECT_EQ(find(AgentKind::devin)->pending().front()->kind().kind(),
            DecisionKind::Kind::permission);
  const auto* plan = find(AgentKind::claude)->pending().front()->kind().plan();
  ASSERT_TRUE(plan);
  // The request has no tool_input at all, so a placeholder stands in for the plan text.
  EXPECT_EQ(plan->markdown, "(empty plan)");
}

TEST_F(StoreTest, QuestionWithoutQuestionsIsNotHeld) {
  send(AgentKind::claude, event("Ping"));
  AgentSession* session = find(AgentKind::claude);
  // Sets a known status and clears the signals, so that the checks at the end can tell that the
  // request changed nothing.
  session->setStatus(AgentStatus::thinking());
  signals_.clear();
  auto bridge =
      send(AgentKind::claude, event("PermissionRequest", {{"tool_name", "AskUserQuestion"},
                                                          {"tool_input", {{"questions", "?"}}}}));
  // No question can be read from a string, so there is nothing to show or answer. The bridge is
  // released at once with an empty reply and does not wait for a choice that nobody could make.
  EXPECT_TRUE(bridge->read().isEmptyReply());
  EXPECT_EQ(session->status(), AgentStatus::thinking());
  EXPECT_TRUE(signals_.empty());
}

TEST_F(StoreTest, ApprovingOffAnswersAtOnceAndStillAsksForAttention) {
  prefs_->setApproveFromNotch(false);
  auto bridge = send(AgentKind::claude, event("PermissionRequest", storeBashRequest()));
  AgentSession* session = find(AgentKind::claude);
  // The reply is as empty as for an unreadable question, but here the status and the signal do
  // change: the user is still needed, just not for an answer given here.
  EXPECT_TRUE(bridge->read().isEmptyReply());
  EXPECT_TRUE(session->pending().empty());
  EXPECT_EQ(session->status(), AgentStatus::needsAttention());
  EXPECT_EQ(signalsFor(session->id()), std::vector{AgentSignal::needsAttention});
}

TEST_F(StoreTest, RequestOfAWatchedAgentIsNeverHeld) {
  // Amp and Copilot CLI deliver permission requests without waiting for an answer.
  auto bridge = send(AgentKind::amp, event("PermissionRequest", storeBashRequest()));
  AgentSession* session = find(AgentKind::amp);
  // This bridge does not wait for a reply, so its connection is closed without one. That is a
  // different end from the empty reply a waiting bridge gets.
  EXPECT_EQ(bridge->read().state, BridgeView::State::closedSilently);
  EXPECT_TRUE(session->pending().empty());
  EXPECT_EQ(session->status(), AgentStatus::needsAttention());
  EXPECT_EQ(signalsFor(session->id()), std::vector{AgentSignal::needsAttention});
}

TEST(ParseQuestionsTest, SkipsMalformedEntries) {
  // An entry without question text is dropped, as the first two are. Q1 survives with defaults for
  // its bad fields: the numeric header becomes empty, "yes" is not a boolean and gives false, and
  // of its three options the one with a label is kept. Q2 keeps its header and flag but gets no
  // options, because "x" is not a list.
  const json input = {
      {"questions",
       {"not an object",
        {{"header", 3}},
        {{"question", "Q1"},
         {"header", 3},
         {"multiSelect", "yes"},
         {"options", {{{"label", "A"}}, {{"description", "no label"}}, 5}}},
        {{"question", "Q2"}, {"header", "H"}, {"multiSelect", true}, {"options", "x"}}}}};
  const QList<AgentQuestion> questions = AgentStore::parseQuestions(input);
  ASSERT_EQ(questions.size(), 2);
  EXPECT_EQ(questions[0], (AgentQuestion{"Q1", "", {{"A", ""}}, false}));
  EXPECT_EQ(questions[1], (AgentQuestion{"Q2", "H", {}, true}));
  // The inner braces build an object with the key "k" and not an array, so this covers questions
  // of the wrong type.
  EXPECT_TRUE(AgentStore::parseQuestions({{"questions", {{"k", 1}}}}).isEmpty());
  EXPECT_TRUE(AgentStore::parseQuestions(json::object()).isEmpty());
}

// The payloads stand for the pending decisions, oldest first, and expected is the index of the one
// that was answered outside the island, or nothing.
struct ElsewhereCase {
  const char* label;
  std::vector<json> payloads;
  std::string tool;
  std::optional<json> input;
  std::optional<size_t> expected;
};

void PrintTo(const ElsewhereCase& c, std::ostream* os) { *os << c.label; }

class AnsweredElsewhereTest : public ::testing::TestWithParam<ElsewhereCase> {};

TEST_P(AnsweredElsewhereTest, FindsTheDecision) {
  const ElsewhereCase& c = GetParam();
  EXPECT_EQ(AgentStore::answeredElsewhere(c.payloads, QString::fromStdString(c.tool), c.input),
            c.expected);
}

// Without an input the key is left out altogether, which is not the same as a tool_input that is
// null.
json pay(const std::string& tool, std::optional<json> input = std::nullopt) {
  json payload = {{"tool_name", tool}};
  if (input) payload["tool_input"] = *input;
  return payload;
}

// A decision matches when both tool and input are equal, with the answers key ignored. JSON
// numbers compare by value, so 2.0 equals 2. Questions and plans have a fallback: if no input
// matches, the oldest of that tool is taken. In question_input_grown that is index 1, as the Bash
// entry at 0 is another tool, while in question_matching_the_later_one the exact match at 1 wins
// over the older entry. Permissions have no fallback, since two calls of one tool may be different
// commands.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnsweredElsewhereTest,
    ::testing::Values(
        ElsewhereCase{"same_input",
                      {pay("Bash", json{{"command", "ls"}}), pay("Bash", json{{"command", "pwd"}})},
                      "Bash",
                      json{{"command", "pwd"}},
                      1},
        ElsewhereCase{"nested_equal",
                      {pay("Edit", json{{"a", {1, {{"b", 2.0}}}}})},
                      "Edit",
                      json{{"a", {1, {{"b", 2}}}}},
                      0},
        ElsewhereCase{"other_input",
                      {pay("Bash", json{{"command", "ls"}})},
                      "Bash",
                      json{{"command", "rm"}},
                      std::nullopt},
        ElsewhereCase{"other_tool",
                      {pay("Read", json{{"command", "ls"}})},
                      "Bash",
                      json{{"command", "ls"}},
                      std::nullopt},
        ElsewhereCase{"answers_ignored",
                      {pay("AskUserQuestion", json{{"questions", 1}})},
                      "AskUserQuestion",
                      json{{"questions", 1}, {"answers", {{"q", "a"}}}},
                      0},
        ElsewhereCase{"question_without_input",
                      {pay("Bash"), pay("AskUserQuestion", json{{"q", 1}})},
                      "AskUserQuestion",
                      std::nullopt,
                      1},
        ElsewhereCase{"plan_without_input", {pay("ExitPlanMode")}, "ExitPlanMode", std::nullopt, 0},
        // The agent adds to what it asked: no input matches, and the oldest of the tool goes.
        ElsewhereCase{"question_input_grown",
                      {pay("Bash", json{{"q", 1}}),
                       pay("AskUserQuestion", json{{"questions", {{{"question", "Q"}}}}}),
                       pay("AskUserQuestion", json{{"questions", {{{"question", "R"}}}}})},
                      "AskUserQuestion",
                      json{{"questions", {{{"question", "S"}, {"multiSelect", false}}}},
                           {"answers", {{"S", "a"}}}},
                      1},
        ElsewhereCase{"plan_input_grown",
                      {pay("ExitPlanMode", json{{"plan", "p"}})},
                      "ExitPlanMode",
                      json{{"plan", "p"}, {"planFilePath", "/tmp/p.md"}},
                      0},
        ElsewhereCase{"question_matching_the_later_one",
                      {pay("AskUserQuestion", json{{"questions", 1}}),
                       pay("AskUserQuestion", json{{"questions", 2}})},
                      "AskUserQuestion",
                      json{{"questions", 2}, {"answers", {{"q", "a"}}}},
                      1},
        ElsewhereCase{
            "permission_without_input", {pay("Bash")}, "Bash", std::nullopt, std::nullopt},
        ElsewhereCase{
            "pending_without_input", {pay("Bash")}, "Bash", json{{"command", "ls"}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StoreTest, PostToolForTheSameInputWithdrawsThatDecision) {
  auto ls = send(AgentKind::claude, event("PermissionRequest",
                                          storeBashRequest({{"tool_input", {{"command", "ls"}}}})));
  auto rm = send(AgentKind::claude, event("PermissionRequest", storeBashRequest()));
  AgentSession* session = find(AgentKind::claude);

  // Names the input of the second request, so the newer decision goes and the older one stays
  // open. Taking the first decision of the same tool would release the wrong bridge.
  send(AgentKind::claude, event("PostToolUse", storeBashRequest()));
  EXPECT_TRUE(rm->read().isEmptyReply());
  EXPECT_EQ(ls->read(100).state, BridgeView::State::open);
  ASSERT_EQ(session->pending().size(), 1u);
  // One decision still waits, so the status stays. It returns to thinking when the last one has
  // gone.
  EXPECT_EQ(session->status(), AgentStatus::needsAttention());

  send(AgentKind::claude,
       event("PostToolUse", storeBashRequest({{"tool_input", {{"command", "ls"}}}})));
  EXPECT_TRUE(ls->read().isEmptyReply());
  EXPECT_TRUE(session->pending().empty());
  EXPECT_EQ(session->status(), AgentStatus::thinking());
}

TEST_F(StoreTest, VanishedBridgeDropsItsDecisionWithoutAnAnswer) {
  auto first = send(AgentKind::claude, event("PermissionRequest", storeBashRequest()));
  auto second = send(AgentKind::claude, event("PermissionRequest", storeBashRequest()));
  AgentSession* session = find(AgentKind::claude);
  // An own reference keeps the decision alive after the session has dropped it, so that its
  // connection can still be examined.
  const auto dropped = session->pending().front();
  first->vanish();
  // The loss of the bridge is noticed in the event loop, which qWaitFor keeps running; a plain
  // check here would come too early.
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->pending().size() == 1; }, 5000));
  EXPECT_EQ(session->status(), AgentStatus::needsAttention()) << "one still waits";
  EXPECT_TRUE(dropped->connection()->isFinished());

  second->vanish();
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->pending().empty(); }, 5000));
  EXPECT_EQ(session->status(), AgentStatus::thinking());
}

TEST_F(StoreTest, TerminalButtonAnswersEmptyAndRemoves) {
  auto bridge = send(AgentKind::claude, event("PermissionRequest", storeBashRequest()));
  AgentSession* session = find(AgentKind::claude);
  store_->handToTerminal(session->pending().front(), session);
  // The choice is left to the terminal: the bridge gets neither allow nor deny, yet the decision
  // counts as dealt with and the session goes back to thinking.
  EXPECT_TRUE(bridge->read().isEmptyReply());
  EXPECT_TRUE(session->pending().empty());
  EXPECT_EQ(session->status(), AgentStatus::thinking());
}

TEST_F(StoreTest, RemovingLeavesOtherStatusesAlone) {
  auto bridge = send(AgentKind::claude, event("PermissionRequest", storeBashRequest()));
  AgentSession* session = find(AgentKind::claude);
  // Removing the last decision leads back to thinking from needsAttention. A session that has
  // reached done in the meantime must not look busy again.
  session->setStatus(AgentStatus::done());
  const auto decision = session->pending().front();
  store_->remove(decision, session);
  EXPECT_EQ(session->status(), AgentStatus::done());
  // Repeating the call is allowed and has no effect, so two paths that both drop a decision, such
  // as an answer and a lost bridge, need not agree on who comes first.
  store_->remove(decision, session);  // nothing left to remove
  EXPECT_TRUE(session->pending().empty());
}

}  // namespace
