// Requests far larger than a card: the store keeps only what the card shows of a plan or a
// command (and says it cut it), the connection lets go of the payload text, the event that
// ends such a decision is still recognised, and what goes back to the agent is never cut.
#include <gtest/gtest.h>

#include <QTest>
#include <nlohmann/json.hpp>

#include "Agents/Sessions/CardLimits.h"
#include "Agents/Sessions/HookPayload.h"
#include "Agents/Sessions/PendingDecision.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "StoreFixture.h"

namespace {

using nlohmann::json;

std::string lines(size_t bytes, const std::string& line = "1. step with `code` and **words**\n") {
  std::string text;
  while (text.size() < bytes) text += line;
  return text;
}

json planRequest(const std::string& plan) {
  return {{"tool_name", "ExitPlanMode"}, {"tool_input", {{"plan", plan}}}};
}

json bashRequest(const std::string& command) {
  return {{"tool_name", "Bash"}, {"tool_input", {{"command", command}}}};
}

TEST_F(StoreTest, AHugePlanKeepsItsStartAndIsApprovedWhole) {
  const std::string plan = lines(1'000'000);
  auto bridge = send(AgentKind::claude, event("PermissionRequest", planRequest(plan)));
  AgentSession* session = find(AgentKind::claude);
  ASSERT_EQ(session->pending().size(), 1u);
  const auto decision = session->pending().front();
  const auto* shown = decision->kind().plan();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->cut);
  EXPECT_LE(shown->markdown.size(), CardLimits::kPlanLength);
  EXPECT_GT(shown->markdown.size(), CardLimits::kPlanLength / 2);
  // Cut between lines, at the start of the plan.
  EXPECT_TRUE(QString::fromStdString(plan).startsWith(shown->markdown + "\n"));
  EXPECT_TRUE(decision->connection()->request().payload.empty());
  EXPECT_LT(decision->payload().dump().size(), 2 * HookPayload::kKeptTextBytes);

  store_->approvePlan(decision, session, true);
  EXPECT_EQ(bridge->read().stdoutText,
            R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedPermissions":)"
            R"([{"destination":"session","mode":"acceptEdits","type":"setMode"}]},)"
            R"("hookEventName":"PermissionRequest"}})");
}

TEST_F(StoreTest, APlanThatFitsIsKeptWhole) {
  const std::string plan = lines(size_t(CardLimits::kPlanLength) - 100);
  auto bridge = send(AgentKind::claude, event("PermissionRequest", planRequest(plan)));
  const auto* shown = find(AgentKind::claude)->pending().front()->kind().plan();
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->cut);
  EXPECT_EQ(shown->markdown, QString::fromStdString(plan));
}

TEST_F(StoreTest, AOneLineCommandOfAMegabyteIsCutWithAnEllipsis) {
  const std::string command = "echo " + std::string(1'000'000, 'x');
  auto bridge = send(AgentKind::claude, event("PermissionRequest", bashRequest(command)));
  const auto* permission = find(AgentKind::claude)->pending().front()->kind().permission();
  ASSERT_TRUE(permission);
  EXPECT_TRUE(permission->cut);
  EXPECT_LE(permission->summary.size(), CardLimits::kSummaryLength + 1);
  EXPECT_TRUE(permission->summary.endsWith(QChar(0x2026)));
  ASSERT_TRUE(permission->detail);
  EXPECT_EQ(permission->detail->size(), CardLimits::kDetailLength + 1);
  EXPECT_TRUE(permission->detail->startsWith("echo xxx"));
  EXPECT_TRUE(permission->detail->endsWith(QChar(0x2026)));
}

// The event after a decision answered in the terminal carries the same huge input: it is
// recognised although the decision keeps only a start, and an input that differs only past
// that start is not taken for it.
TEST_F(StoreTest, AHugeCommandAnsweredInTheTerminalIsWithdrawn) {
  const std::string command = lines(1'000'000, "echo step\n");
  auto bridge = send(AgentKind::claude, event("PermissionRequest", bashRequest(command)));
  AgentSession* session = find(AgentKind::claude);

  send(AgentKind::claude, event("PostToolUse", bashRequest(command + "echo other\n")));
  EXPECT_EQ(bridge->read(100).state, BridgeView::State::open);
  ASSERT_EQ(session->pending().size(), 1u);

  send(AgentKind::claude, event("PostToolUse", bashRequest(command)));
  EXPECT_TRUE(bridge->read().isEmptyReply());
  EXPECT_TRUE(session->pending().empty());
}

TEST_F(StoreTest, AHugeQuestionIsAnsweredWithItsWholeInput) {
  const std::string description = lines(200'000);
  const json input = {{"questions",
                       {{{"question", "Which database?"},
                         {"header", "DB"},
                         {"multiSelect", false},
                         {"options", {{{"label", "SQLite"}, {"description", description}}}}}}}};
  auto bridge =
      send(AgentKind::claude,
           event("PermissionRequest", {{"tool_name", "AskUserQuestion"}, {"tool_input", input}}));
  AgentSession* session = find(AgentKind::claude);
  ASSERT_EQ(session->pending().size(), 1u);
  store_->answer(session->pending().front(), session, {{"Which database?", "SQLite"}});
  const json reply = json::parse(bridge->read().stdoutText.value_or("null"));
  const json& updated = reply["hookSpecificOutput"]["decision"]["updatedInput"];
  EXPECT_EQ(updated["questions"], input["questions"]);
  EXPECT_EQ(updated["answers"], json({{"Which database?", "SQLite"}}));
}

// A plan's bridge may go away while its payload is still being read (agents replacing their
// plans many times a second): the decision it would have made is never held, where it would
// have waited forever with a card of its own.
TEST_F(StoreTest, ARequestWhoseBridgeWentAwayBeforeItWasTakenIsNotHeld) {
  ZizoduRequest request;
  request.id = "GONE";
  request.agent = AgentKind::claude;
  request.payload = event("PermissionRequest", planRequest("# Plan")).dump();
  request.expectsReply = true;
  FakeBridge bridge(std::move(request), queue_);
  bridge.vanish();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.connection()->isFinished(); }, 5000));
  store_->handle(bridge.connection());
  drainEvents();
  ASSERT_TRUE(find(AgentKind::claude));
  EXPECT_TRUE(find(AgentKind::claude)->pending().empty());
}

// What a payload keeps of a long text: a start that ends on a whole character, so the payload
// can still be written as JSON, and a mark of the whole that tells apart texts of one start.
TEST(HookPayloadTest, KeepsTheStartOfLongTextsOnWholeCharacters) {
  const std::string accented = lines(300'000, "é");
  const json payload = HookPayload::read(json({{"prompt", accented}, {"n", 1}}).dump());
  const std::string& kept = payload.at("prompt").get_ref<const std::string&>();
  EXPECT_LT(kept.size(), HookPayload::kKeptTextBytes + 64);
  EXPECT_EQ(kept.substr(0, 1000), accented.substr(0, 1000));
  EXPECT_NO_THROW((void)payload.dump());
  EXPECT_EQ(payload.at("n"), 1);
  EXPECT_NE(HookPayload::read(json({{"prompt", accented + "a"}}).dump()).at("prompt"), kept);
  EXPECT_EQ(HookPayload::read(json({{"prompt", "short"}}).dump()).at("prompt"), "short");
  EXPECT_TRUE(HookPayload::read("{not json").is_discarded());
}

}  // namespace
