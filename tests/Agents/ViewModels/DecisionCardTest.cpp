// The decision cards call the store's operations with the right arguments, then the closing
// check, which closes the islands that opened by themselves 0.25 s after the last answer.

#include <QSignalSpy>

#include "AgentViewsFixture.h"
#include "Harness/QStringPrinters.h"

using nlohmann::json;

namespace {

// One list serves both as the suggestions in the request and as the updatedPermissions expected
// back, so the reply has to return them unchanged. In the nested braces a group of key and value
// pairs makes an object and one more pair of braces makes an array, so "rules" is an array with
// one object.
const json kCardSuggestions =
    json::array({{{"type", "addRules"}, {"rules", {{{"toolName", "Bash"}}}}}});

// `extra` goes into the request through bashRequest; `offered` says both whether the card shows
// the button and whether pressing it answers the request.
struct AlwaysAllowCase {
  const char* label;
  AgentKind agent;
  json extra;
  bool offered;
};

// GoogleTest finds this overload through the argument's namespace and prints the label in place of
// the struct's bytes.
void PrintTo(const AlwaysAllowCase& c, std::ostream* os) { *os << c.label; }

// The fixture already brings GoogleTest's Test base, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second one.
class AlwaysAllowTest : public AgentViewsTest,
                        public ::testing::WithParamInterface<AlwaysAllowCase> {};

TEST_P(AlwaysAllowTest, OfferedOnlyWhenTheReplyCarriesSuggestions) {
  auto bridge = request(GetParam().agent, "s1", bashRequest("ls", GetParam().extra));
  auto* card = cardAs<PermissionCardModel>(GetParam().agent);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->showsAlwaysAllow(), GetParam().offered);
  // Pressed even where the button is not offered, because the refusal has to come from the model
  // and not from a view that hides the button.
  card->alwaysAllow();
  if (!GetParam().offered) {
    EXPECT_EQ(bridge->read(50).state, BridgeView::State::open);  // a hidden button does nothing
    return;
  }
  EXPECT_EQ(decisionOf(bridge->read()),
            (json{{"behavior", "allow"}, {"updatedPermissions", kCardSuggestions}}));
}

// The first four cases send the same valid list and vary the agent: two agents get the button, two
// do not. The last three stay with an agent that can have it and change the list: empty, a string
// in place of an array, and no key at all. The labels become part of the test names, so they must
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Agents, AlwaysAllowTest,
    ::testing::Values(
        AlwaysAllowCase{
            "claude", AgentKind::claude, {{"permission_suggestions", kCardSuggestions}}, true},
        AlwaysAllowCase{
            "opencode", AgentKind::opencode, {{"permission_suggestions", kCardSuggestions}}, true},
        AlwaysAllowCase{
            "codex", AgentKind::codex, {{"permission_suggestions", kCardSuggestions}}, false},
        AlwaysAllowCase{
            "devin", AgentKind::devin, {{"permission_suggestions", kCardSuggestions}}, false},
        AlwaysAllowCase{
            "claude_empty", AgentKind::claude, {{"permission_suggestions", json::array()}}, false},
        AlwaysAllowCase{
            "claude_not_a_list", AgentKind::claude, {{"permission_suggestions", "yes"}}, false},
        AlwaysAllowCase{"claude_none", AgentKind::claude, json::object(), false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(AgentViewsTest, PermissionCardShowsAndAnswers) {
  auto bridge = request(AgentKind::claude, "s1", bashRequest("rm -rf build"));
  auto* card = cardAs<PermissionCardModel>(AgentKind::claude);
  // cardAs gives null both when the row does not hold exactly one card and when the card is of
  // another class, so the test stops here before it uses the pointer.
  ASSERT_TRUE(card);
  EXPECT_EQ(card->agentTitle(), "Claude Code");
  EXPECT_EQ(card->tool(), "Bash");
  EXPECT_EQ(card->detail(), "rm -rf build");
  EXPECT_TRUE(card->hasDetail());
  EXPECT_EQ(card->cutNote(), "");
  card->allow();
  card->allow();  // a second press before the card goes away sends nothing more
  // The opposite answer comes too late as well: the reply read below is the plain allow, without a
  // denial message.
  card->deny();
  EXPECT_EQ(decisionOf(bridge->read()), (json{{"behavior", "allow"}}));
  EXPECT_TRUE(find(AgentKind::claude)->pending().empty());
}

TEST_F(AgentViewsTest, DenySendsTheDenialMessage) {
  auto bridge = request(AgentKind::codex, "s1", bashRequest());
  cardAs<PermissionCardModel>(AgentKind::codex)->deny();
  EXPECT_EQ(decisionOf(bridge->read()),
            (json{{"behavior", "deny"}, {"message", "The user denied this from Tamberlyn."}}));
}

// The two waiting requests belong to different agents and sessions, so the closing check has to
// look beyond the session that was just answered.
TEST_F(AgentViewsTest, ClosesOnlyAfterTheLastDecisionAnywhere) {
  auto first = request(AgentKind::claude, "a", bashRequest("one"));
  auto second = request(AgentKind::codex, "b", bashRequest("two"));
  cardAs<PermissionCardModel>(AgentKind::claude, "a")->allow();
  EXPECT_EQ(scheduler_.pendingCount(), 0u);  // "b" still waits

  cardAs<PermissionCardModel>(AgentKind::codex, "b")->deny();
  EXPECT_EQ(scheduler_.pendingCount(), 1u);
  // 249 ms and then 1 ms more land on either side of the 250 ms delay: a shorter delay fails the
  // first check, a longer one the second.
  scheduler_.advance(249);
  EXPECT_EQ(autoCloses_, 0);
  scheduler_.advance(1);
  EXPECT_EQ(autoCloses_, 1);
  EXPECT_EQ(islandCloses_, 0);
}

TEST_F(AgentViewsTest, TerminalHandsOverWithoutClosing) {
  auto bridge = request(AgentKind::claude, "s1", bashRequest());
  find(AgentKind::claude)->setStatus(AgentStatus::runningTool("Bash"));
  cardAs<PermissionCardModel>(AgentKind::claude)->terminal();
  // Handing over ends the request too, with a reply that holds no decision, so the card goes away
  // and the bridge does not stay open.
  EXPECT_TRUE(bridge->read().isEmptyReply());
  EXPECT_TRUE(find(AgentKind::claude)->pending().empty());
  EXPECT_EQ(jumps_, std::vector<QString>{"claude:s1"});
  // No request is left, yet no closing is scheduled: here terminal() differs from allow() and
  // deny().
  EXPECT_EQ(scheduler_.pendingCount(), 0u);
  scheduler_.advance(1000);
  EXPECT_EQ(autoCloses_, 0);
}

// --- Questions ---------------------------------------------------------------------------

json colours(bool multi) {
  // The outermost braces make an array with one question object, which lets
  // EveryQuestionNeedsAnAnswer append a second one.
  return {
      {{"question", "Colour?"},
       {"header", "Paint"},
       {"multiSelect", multi},
       {"options",
        {{{"label", "Red"}, {"description", "warm"}}, {{"label", "Green"}}, {{"label", "Blue"}}}}}};
}

// Gives a JSON null for a reply without updatedInput, so that the caller's comparison fails and
// prints both values. The key is looked for first because operator[] on a const json must not be
// given a missing key.
json answersOf(const BridgeView& view) {
  const json decision = AgentViewsTest::decisionOf(view);
  if (!decision.is_object() || !decision.contains("updatedInput")) return nullptr;
  return decision["updatedInput"]["answers"];
}

TEST_F(AgentViewsTest, SingleChoiceAnswersOnClick) {
  auto bridge = request(AgentKind::claude, "s1", questionRequest(colours(false)));
  auto* card = cardAs<QuestionCardModel>(AgentKind::claude);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->questionList()[0].toMap()["header"], "PAINT");
  card->setOtherText(0, QStringLiteral("teal"));
  card->toggle(0, QStringLiteral("Green"));  // the click clears the typed text first
  // The answer is keyed by the question's full text, not by its header. One click was enough
  // because this is the sole question and it takes a single choice.
  EXPECT_EQ(answersOf(bridge->read()), (json{{"Colour?", "Green"}}));
  EXPECT_EQ(scheduler_.pendingCount(), 1u);
}

TEST_F(AgentViewsTest, MultipleChoiceWaitsForSubmitAndKeepsOptionOrder) {
  auto bridge = request(AgentKind::claude, "s1", questionRequest(colours(true)));
  auto* card = cardAs<QuestionCardModel>(AgentKind::claude);
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->isComplete());
  card->toggle(0, QStringLiteral("Blue"));
  card->toggle(0, QStringLiteral("Red"));
  card->toggle(0, QStringLiteral("Green"));
  card->toggle(0, QStringLiteral("Green"));  // unchecked again
  card->setOtherText(0, QStringLiteral("  teal \n"));
  EXPECT_EQ(bridge->read(50).state, BridgeView::State::open);
  // The clicks came as Blue, Red, Green, Green. The second Green takes back the first, and the
  // rest come out in the order of the options, Red before Blue.
  EXPECT_EQ(card->selectedList()[0].toStringList(), (QStringList{"Red", "Blue"}));
  EXPECT_TRUE(card->isComplete());
  card->submit();
  // The answer is one string: the chosen options joined by a comma and a space, then the typed
  // text, trimmed to "teal".
  EXPECT_EQ(answersOf(bridge->read()), (json{{"Colour?", "Red, Blue, teal"}}));
}

TEST_F(AgentViewsTest, EveryQuestionNeedsAnAnswer) {
  json questions = colours(false);
  questions.push_back({{"question", "Size?"}, {"options", {{{"label", "S"}}, {{"label", "L"}}}}});
  auto bridge = request(AgentKind::claude, "s1", questionRequest(questions));
  auto* card = cardAs<QuestionCardModel>(AgentKind::claude);
  ASSERT_TRUE(card);
  card->toggle(0, QStringLiteral("Red"));  // two questions: no automatic submit
  card->toggle(1, QStringLiteral("L"));
  EXPECT_TRUE(card->isComplete());
  card->toggle(0, QStringLiteral("Red"));  // clicking the chosen option clears it
  EXPECT_FALSE(card->isComplete());
  card->setOtherText(0, QStringLiteral("   "));
  EXPECT_FALSE(card->isComplete());  // blank text is no answer
  // submit() checks completeness itself: "Colour?" has neither an option nor text here, so the
  // request must stay open.
  card->submit();
  EXPECT_EQ(bridge->read(50).state, BridgeView::State::open);

  card->setOtherText(0, QStringLiteral(" Mauve "));
  card->submit();
  // The typed text takes the place of the cleared option, and the L chosen earlier has survived
  // the changes to the first question.
  EXPECT_EQ(answersOf(bridge->read()), (json{{"Colour?", "Mauve"}, {"Size?", "L"}}));
}

TEST_F(AgentViewsTest, QuestionTerminalAnswersEmpty) {
  auto bridge = request(AgentKind::claude, "s1", questionRequest(colours(true)));
  cardAs<QuestionCardModel>(AgentKind::claude)->terminal();
  EXPECT_TRUE(bridge->read().isEmptyReply());
  EXPECT_EQ(jumps_.size(), 1u);
  EXPECT_EQ(scheduler_.pendingCount(), 0u);
}

// --- Plans ---------------------------------------------------------------------------------

json planRequest() {
  // The tool name decides the card's class; the tests below rely on getting a PlanCardModel for
  // it.
  return {{"tool_name", "ExitPlanMode"}, {"tool_input", {{"plan", "# Plan\n1. Step"}}}};
}

TEST_F(AgentViewsTest, KeepPlanningOpensTheFieldThenSendsFeedback) {
  auto bridge = request(AgentKind::claude, "s1", planRequest());
  auto* card = cardAs<PlanCardModel>(AgentKind::claude);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->markdown(), "# Plan\n1. Step");
  EXPECT_EQ(card->cutNote(), "");
  EXPECT_EQ(card->keepPlanningTitle(), "Keep planning");
  // The same call does two things, depending on whether the field is open: the first press opens
  // it and renames the button without answering, the second one sends.
  card->keepPlanning();
  EXPECT_TRUE(card->showsFeedback());
  EXPECT_EQ(card->keepPlanningTitle(), "Send feedback");
  EXPECT_EQ(bridge->read(50).state, BridgeView::State::open);
  card->setFeedback(QStringLiteral("  split step 2\n"));
  card->keepPlanning();
  EXPECT_EQ(decisionOf(bridge->read()), (json{{"behavior", "deny"}, {"message", "split step 2"}}));
  EXPECT_EQ(scheduler_.pendingCount(), 1u);
}

TEST_F(AgentViewsTest, BlankFeedbackSendsTheFixedSentence) {
  auto bridge = request(AgentKind::opencode, "s1", planRequest());
  auto* card = cardAs<PlanCardModel>(AgentKind::opencode);
  card->keepPlanning();
  card->setFeedback(QStringLiteral(" \n "));
  // The text trims to nothing, so a fixed sentence takes its place and the denial does not go out
  // with an empty message.
  card->keepPlanning();
  EXPECT_EQ(decisionOf(bridge->read()),
            (json{{"behavior", "deny"}, {"message", "The user wants to keep planning."}}));
}

TEST_F(AgentViewsTest, ApproveWithEditsDropsTypedFeedback) {
  auto bridge = request(AgentKind::claude, "s1", planRequest());
  auto* card = cardAs<PlanCardModel>(AgentKind::claude);
  card->keepPlanning();
  card->setFeedback(QStringLiteral("never mind"));
  card->approveWithEdits();
  // The exact comparison shows that the typed text left no "message" key behind. The permission
  // update is an array with one entry, limited to the session.
  EXPECT_EQ(decisionOf(bridge->read()),
            (json{{"behavior", "allow"},
                  {"updatedPermissions",
                   {{{"type", "setMode"}, {"mode", "acceptEdits"}, {"destination", "session"}}}}}));
}

// A plan or a command longer than a card holds: the card shows its start and says where the
// rest is.
TEST_F(AgentViewsTest, CardsOfHugeRequestsSayTheRestIsInTheTerminal) {
  // The line has 8 characters, so 12,500 of them make exactly 100,000, well over the 20,000 the
  // card must stay under.
  std::string plan;
  while (plan.size() < 100'000) plan += "1. Step\n";
  auto planBridge = request(AgentKind::claude, "s1",
                            {{"tool_name", "ExitPlanMode"}, {"tool_input", {{"plan", plan}}}});
  auto* planCard = cardAs<PlanCardModel>(AgentKind::claude, "s1");
  ASSERT_TRUE(planCard);
  EXPECT_TRUE(planCard->markdown().startsWith("1. Step\n1. Step"));
  EXPECT_LT(planCard->markdown().size(), 20'000);
  EXPECT_EQ(planCard->cutNote(), "The rest of the plan is in the terminal.");

  // This needs a second session: the plan still waits in "s1", and card() gives null for a row
  // with two cards. The command is 100,005 characters without a line break, so its cut falls
  // inside a line.
  auto commandBridge =
      request(AgentKind::claude, "s2", bashRequest("echo " + std::string(100'000, 'x')));
  auto* commandCard = cardAs<PermissionCardModel>(AgentKind::claude, "s2");
  ASSERT_TRUE(commandCard);
  EXPECT_TRUE(commandCard->detail().endsWith(QChar(0x2026)));
  EXPECT_EQ(commandCard->cutNote(), "The rest is in the terminal.");
}

TEST_F(AgentViewsTest, ApprovePlainly) {
  auto bridge = request(AgentKind::claude, "s1", planRequest());
  cardAs<PlanCardModel>(AgentKind::claude)->approve();
  EXPECT_EQ(decisionOf(bridge->read()), (json{{"behavior", "allow"}}));
}

// --- The tab -------------------------------------------------------------------------------

TEST_F(AgentViewsTest, AppearingClearsTheUnseenFinishOnlyWhenSet) {
  QSignalSpy flag(store_.get(), &AgentStore::hasUnseenFinishChanged);
  tab_->appeared();
  EXPECT_EQ(flag.count(), 0);
  store_->setHasUnseenFinish(true);
  tab_->appeared();
  EXPECT_FALSE(store_->hasUnseenFinish());
  // One change from setting the flag and one from appeared() clearing it; the first appeared()
  // found it unset and emitted nothing.
  EXPECT_EQ(flag.count(), 2);
}

struct NoticeCase {
  CodexHookStatus status;
  bool hasApp;
  const char* title;
  const char* text;
};

class CodexNoticeTest : public AgentViewsTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(CodexNoticeTest, ExplainsWhatToDo) {
  // Replaces the check for the desktop app, so that the result does not depend on the machine that
  // runs the test.
  tab_->setCodexAppTest([] { return GetParam().hasApp; });
  codexFiles_ = GetParam().status;
  tab_->appeared();
  EXPECT_EQ(tab_->showsCodexNotice(), GetParam().status != CodexHookStatus::ready);
  EXPECT_EQ(tab_->codexNoticeTitle(), GetParam().title);
  EXPECT_EQ(tab_->codexNoticeText(), GetParam().text);
  EXPECT_EQ(tab_->codexNoticeHasButton(),
            GetParam().hasApp && GetParam().status != CodexHookStatus::ready);
}

// The title follows from the status alone, while the text also depends on whether the app is
// there: with it the steps go through its settings, without it through the terminal.
INSTANTIATE_TEST_SUITE_P(
    States, CodexNoticeTest,
    ::testing::Values(
        NoticeCase{CodexHookStatus::ready, true, "", ""},
        NoticeCase{CodexHookStatus::disabled, true, "Tamberlyn is turned off in Codex",
                   "Codex sessions do not show here. In Codex Settings, open Hooks and turn them "
                   "on."},
        NoticeCase{CodexHookStatus::disabled, false, "Tamberlyn is turned off in Codex",
                   "Codex sessions do not show here. In Codex, type /hooks and turn them on."},
        NoticeCase{CodexHookStatus::needsApproval, true, "Approve Tamberlyn in Codex",
                   "Codex runs only trusted hooks. In Codex Settings, open Hooks and click Trust "
                   "all."},
        NoticeCase{CodexHookStatus::needsApproval, false, "Approve Tamberlyn in Codex",
                   "Codex runs only trusted hooks. Start codex in a terminal and choose Trust all "
                   "and continue."}));

}  // namespace
