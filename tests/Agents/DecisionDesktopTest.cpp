// Answering agents from the island of the real application on a private X server: a request
// sent through the real bridge opens the island on its card, a click (and typing) on the card
// answers it, the bridge prints the agent's reply and exits 0, and the island closes again.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "Harness/DesktopTest.h"

namespace {

using nlohmann::json;

// A 1440 × 900 screen with a 200-point notch: opened, the island's body spans x 400…1040 and
// its content x 420…1020; the card's buttons sit on its last row.
json request(const std::string& session, json fields) {
  json event = {{"hook_event_name", "PermissionRequest"}, {"session_id", session}, {"cwd", "/tmp"}};
  event.update(fields);
  return event;
}

std::string hookOutput(const std::string& decision) {
  return R"({"hookSpecificOutput":{"decision":)" + decision +
         R"(,"hookEventName":"PermissionRequest"}})";
}

const json kBash = {{"tool_name", "Bash"}, {"tool_input", {{"command", "make install"}}}};

class DecisionDesktop : public DesktopTest {
 protected:
  DecisionDesktop() : DesktopTest({.compositor = false}) {}

  void SetUp() override { startApplication(); }

  void TearDown() override {
    if (bridge && bridge->state() != QProcess::NotRunning) {
      bridge->kill();
      bridge->waitForFinished(10000);
    }
  }

  // Sends `event` through the bridge as `agent` and waits until the island shows it open.
  void ask(const char* agent, const json& event) {
    bridge = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TAMBERLYN_SUPPORT_DIR", bench.applicationSupportDir());
    bridge->setProcessEnvironment(environment);
    bridge->start(qEnvironmentVariable("TAMBERLYN_BRIDGE"), {"--agent", agent});
    ASSERT_TRUE(bridge->waitForStarted(10000));
    bridge->write(QByteArray::fromStdString(event.dump()));
    bridge->closeWriteChannel();
    ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}, {{720, 400}, kBelow}}))
        << bench.applicationOutput().toStdString();
  }

  // What the bridge printed once it ended; it must end with status 0.
  std::string reply() {
    EXPECT_TRUE(bridge->waitForFinished(kWait)) << "the bridge still waits";
    EXPECT_EQ(bridge->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bridge->exitCode(), 0);
    return bridge->readAllStandardOutput().trimmed().toStdString();
  }

  // The island closed after the last answer. The click moved the pointer over the island, which
  // made it the user's: it closes once the pointer, still until then, moves away from it.
  bool closedAgain() {
    if (!bench.movePointer(QPoint(200, 700))) return false;
    return waitForScreen({{{405, 100}, kBelow}, {{720, 10}, kIsland}});
  }

  std::unique_ptr<QProcess> bridge;
};

const json kSuggestions =
    json::array({{{"type", "setMode"}, {"mode", "acceptEdits"}, {"destination", "session"}}});

json question(bool multiSelect) {
  return {{"tool_name", "AskUserQuestion"},
          {"tool_input",
           {{"questions",
             {{{"question", "Which targets?"},
               {"header", "Targets"},
               {"multiSelect", multiSelect},
               {"options",
                {{{"label", "Linux"}, {"description", "The desktop build"}},
                 {{"label", "Web"}, {"description", "The browser build"}}}}}}}}}};
}

// Buttons on the first card's last row, in screen coordinates.
const QPoint kDeny(480, 194);
const QPoint kAlwaysAllow(892, 194);
const QPoint kAllow(978, 194);
// The question card's option rows and its Submit button.
const QPoint kFirstOption(600, 158);
const QPoint kSecondOption(600, 202);
const QPoint kSubmit(973, 276);
// The plan card's buttons.
const QPoint kKeepPlanning(487, 245);
const QPoint kApproveWithEdits(935, 245);
const QPoint kSendFeedback(489, 284);

TEST_F(DecisionDesktop, AllowAnswersClaudeCodeAndTheIslandCloses) {
  ask("claude", request("d1", kBash));
  ASSERT_TRUE(waitForButtonAt(kAllow, 200));
  ASSERT_TRUE(bench.click(kAllow));
  EXPECT_EQ(reply(), hookOutput(R"({"behavior":"allow"})"));
  EXPECT_TRUE(closedAgain());
}

TEST_F(DecisionDesktop, DenyAnswersDevin) {
  ask("devin", request("d2", kBash));
  ASSERT_TRUE(waitForButtonAt(kAllow, 200));
  ASSERT_TRUE(bench.click(kDeny));
  EXPECT_EQ(reply(), R"({"decision":"block","reason":"The user denied this from Tamberlyn."})");
  EXPECT_TRUE(closedAgain());
}

TEST_F(DecisionDesktop, AlwaysAllowSendsClaudeCodesSuggestionsBack) {
  ask("claude", request("d3", json{{"tool_name", "Bash"},
                                   {"tool_input", {{"command", "make"}}},
                                   {"permission_suggestions", kSuggestions}}));
  ASSERT_TRUE(waitForButtonAt(kAllow, 200));
  ASSERT_TRUE(bench.click(kAlwaysAllow));
  EXPECT_EQ(json::parse(reply()),
            json::parse(hookOutput(
                json{{"behavior", "allow"}, {"updatedPermissions", kSuggestions}}.dump())));
  EXPECT_TRUE(closedAgain());
}

json answered(bool multiSelect, const std::string& answer) {
  json input = question(multiSelect).at("tool_input");
  input["answers"] = {{"Which targets?", answer}};
  return json::parse(hookOutput(json{{"behavior", "allow"}, {"updatedInput", input}}.dump()));
}

TEST_F(DecisionDesktop, OneClickAnswersASingleChoiceQuestion) {
  ask("claude", request("d4", question(false)));
  ASSERT_TRUE(waitForButtonAt(kSubmit, 40));
  ASSERT_TRUE(bench.click(kFirstOption));
  EXPECT_EQ(json::parse(reply()), answered(false, "Linux"));
  EXPECT_TRUE(closedAgain());
}

TEST_F(DecisionDesktop, MultipleChoicesAreSubmittedTogether) {
  ask("claude", request("d5", question(true)));
  ASSERT_TRUE(waitForButtonAt(kSubmit, 40));
  ASSERT_TRUE(bench.click(kFirstOption));
  ASSERT_TRUE(bench.click(kSecondOption));
  // Submit turns prominent once something is chosen.
  ASSERT_TRUE(waitForLightAt(kSubmit, 200));
  EXPECT_EQ(bridge->state(), QProcess::Running) << "choosing alone does not answer";
  ASSERT_TRUE(bench.click(kSubmit));
  EXPECT_EQ(json::parse(reply()), answered(true, "Linux, Web"));
  EXPECT_TRUE(closedAgain());
}

// Under OpenGL a card's rounded boxes are textures: a button that lights up under the pointer
// paints its box again, and the texture it replaces must outlive the nodes that still show it.
class DecisionDesktopOpenGl : public DecisionDesktop {
 protected:
  void SetUp() override {
    Launch launch;
    launch.environment.insert("QSG_RHI_BACKEND", "opengl");
    startApplication(launch);
  }
};

TEST_F(DecisionDesktopOpenGl, KeepPlanningSendsTheTypedFeedback) {
  ask("claude", request("d7", json{{"tool_name", "ExitPlanMode"},
                                   {"tool_input", {{"plan", "# Plan\n\n1. Build\n2. Test"}}}}));
  ASSERT_TRUE(waitForButtonAt(kApproveWithEdits, 200));
  ASSERT_TRUE(bench.click(kKeepPlanning));
  ASSERT_TRUE(waitForLightAt(kSendFeedback, 200)) << bench.applicationOutput().toStdString();
  ASSERT_TRUE(bench.type("Split the tests out"));
  ASSERT_TRUE(bench.click(kSendFeedback));
  EXPECT_EQ(reply(), hookOutput(R"({"behavior":"deny","message":"Split the tests out"})"));
  EXPECT_TRUE(bench.isApplicationRunning());
}

TEST_F(DecisionDesktop, KeepPlanningSendsTheTypedFeedback) {
  ask("claude", request("d6", json{{"tool_name", "ExitPlanMode"},
                                   {"tool_input", {{"plan", "# Plan\n\n1. Build\n2. Test"}}}}));
  ASSERT_TRUE(waitForButtonAt(kApproveWithEdits, 200));
  ASSERT_TRUE(bench.click(kKeepPlanning));
  // The feedback field opens with the keyboard focus; the button below it sends.
  ASSERT_TRUE(waitForLightAt(kSendFeedback, 200));
  ASSERT_TRUE(bench.type("Split the tests out"));
  ASSERT_TRUE(bench.click(kSendFeedback));
  EXPECT_EQ(reply(), hookOutput(R"({"behavior":"deny","message":"Split the tests out"})"));
  EXPECT_TRUE(closedAgain());
}

}  // namespace
