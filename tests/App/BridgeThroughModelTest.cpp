// The real bridge program talking to the application model with its real session store and
// usage tracker: what an agent's hook gets end to end.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <nlohmann/json.hpp>

#include "Agents/Sessions/AgentSession.h"
#include "Agents/Sessions/AgentStore.h"
#include "Agents/Sessions/PendingDecision.h"
#include "Agents/Usage/UsageTracker.h"
#include "AppModel.h"
#include "Harness/TempDir.h"
#include "ModelFixture.h"
#include "Preferences/Preferences.h"

namespace {

// Each test gets its own preferences, model and real bridge process. SetUp builds the model, and
// the helpers run the bridge against it and reach into the session store and usage tracker behind
// its services.
class BridgeThroughModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs = std::make_unique<Preferences>(QString::fromStdString(dir.file("prefs.conf")));
    // With approving from the notch off, a permission request gets an empty reply at once.
    // BridgeEchoTest turns it on for its own runs.
    prefs->setApproveFromNotch(false);
    ModelServices services;
    services.prefs = prefs.get();
    services.installation = std::make_unique<FakeRounds>(log);
    services.playCue = [this](SoundEngine::Cue cue) { cues.push_back(cue); };
    model = std::make_unique<AppModel>(std::move(services));
    model->startZizodu();
    // A fatal failure here makes GoogleTest skip the test body, so no test runs the bridge against
    // a model that did not start.
    ASSERT_TRUE(model->zizodu());
    model->agents().setOnSignal([](AgentSignal, AgentSession*) {});
  }

  // Runs the bridge the way a hook does and returns what it printed.
  QByteArray runBridge(const QStringList& arguments, const nlohmann::json& event) {
    // Leaving early destroys the QProcess, which kills a bridge that is still running, so a
    // timed-out run does not linger into the next test.
    QProcess bridge;
    bridge.start(QString::fromLocal8Bit(std::getenv("TAMBERLYN_BRIDGE")), arguments);
    // The failure texts are returned as if printed, so the caller's comparison fails and shows
    // which step went wrong.
    if (!bridge.waitForStarted(10000)) return "not started";
    bridge.write(QByteArray::fromStdString(event.dump()));
    // Gives the bridge end of file on its input after the single event.
    bridge.closeWriteChannel();
    // The application answers on this thread, so keep its event loop turning.
    if (!QTest::qWaitFor([&] { return bridge.state() == QProcess::NotRunning; }, 20000)) {
      return "still running";
    }
    EXPECT_EQ(bridge.exitCode(), 0);
    EXPECT_TRUE(bridge.readAllStandardError().isEmpty());
    return bridge.readAllStandardOutput();
  }

  // The static_cast is unchecked: it holds only while the model's agents() really is a
  // SessionStoreService, so a test that swaps in another implementation must not call this. The
  // same goes for tracker().
  AgentStore& store() const { return static_cast<SessionStoreService&>(model->agents()).store(); }
  UsageTracker& tracker() const {
    return static_cast<UsageTrackerService&>(model->usage()).tracker();
  }

  // Members are destroyed in reverse order, so the model goes first. It must stay last, because
  // its services hold a raw pointer to prefs and a cue callback that writes to cues.
  TempDir dir;
  CallLog log;
  std::vector<SoundEngine::Cue> cues;
  std::unique_ptr<Preferences> prefs;
  std::unique_ptr<AppModel> model;
};

TEST_F(BridgeThroughModelTest, StatusLineUpdatesTheClaudeMeters) {
  const nlohmann::json statusLine = {
      {"model", {{"display_name", "Opus"}}},
      {"context_window", {{"used_percentage", 42.5}}},
      {"rate_limits",
       {{"limits",
         {{{"kind", "session"}, {"percent", 12.0}},
          {{"kind", "weekly_all"}, {"percent", 64.0}, {"severity", "warning"}}}}}}};
  // The 42.5 sent above is printed rounded, as 43%. The two escaped bytes are the UTF-8 middle
  // dot.
  EXPECT_EQ(runBridge({"--agent", "claude", "--statusline"}, statusLine),
            "Opus \xC2\xB7 ctx 43%\n");
  // The bridge's exit does not prove the tracker has been updated, so wait for both limits,
  // session and weekly_all, before indexing them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tracker().claude().size() == 2; }, 30'000));
  EXPECT_EQ(tracker().claude()[0].label, "5-hour");
  EXPECT_EQ(tracker().claude()[0].percent, 12.0);
  EXPECT_EQ(tracker().claude()[1].label, "Weekly");
  EXPECT_EQ(tracker().claude()[1].severity, "warning");
  EXPECT_TRUE(store().sessions().empty());  // a status line makes no session
}

TEST_F(BridgeThroughModelTest, PermissionRequestGoesBackToTheTerminalAndMarksTheSession) {
  const nlohmann::json request = {{"hook_event_name", "PermissionRequest"},
                                  {"session_id", "abc"},
                                  {"cwd", "/work/project"},
                                  {"tool_name", "Bash"},
                                  {"tool_input", {{"command", "rm -rf build"}}}};
  // Empty output means the bridge made no decision. The request must still leave a session that
  // needs the user, checked below.
  EXPECT_EQ(runBridge({"--agent", "claude"}, request), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return store().sessions().size() == 1; }, 30'000));
  AgentSession* session = store().sessions().front();
  // The name is the last part of cwd: /work/project gives project.
  EXPECT_EQ(session->projectName(), "project");
  EXPECT_TRUE(session->needsUser());
  EXPECT_EQ(store().attentionSession(), session);
}

// What goes back to an agent is exactly what it sent, however long: the rule that "Always
// allow" returns, a question's input. Agents that take no rules back get the plain answer.
struct Echo {
  const char* name;
  AgentKind agent;
  nlohmann::json request;   // the PermissionRequest's own keys
  bool answerQuestion;      // answer the question, else press Always allow
  nlohmann::json decision;  // what the bridge prints
};

// 70,005 characters, more than 65,536, so a cut at 64 KiB anywhere on the way would show as a
// mismatch. It must be defined before kSuggestions, which copies it during static initialisation.
const std::string kLongRule = "echo " + std::string(70'000, 'y');
const nlohmann::json kSuggestions = {
    {{"type", "addRules"},
     {"rules", {{{"toolName", "Bash"}, {"ruleContent", kLongRule}}}},
     {"behavior", "allow"},
     {"destination", "localSettings"}}};
const std::string kLongQuestion = "Which one? " + std::string(70'000, 'q');
// The note key belongs to no question. It is there to show that the whole input comes back, not
// just the questions.
const nlohmann::json kQuestionInput = {
    {"questions",
     {{{"question", kLongQuestion},
       {"header", "Pick"},
       {"multiSelect", false},
       {"options", {{{"label", "A " + std::string(70'000, 'a')}, {"description", "first"}}}}}}},
    {"note", std::string(70'000, 'n')}};

nlohmann::json hookOutput(const nlohmann::json& decision) {
  return {{"hookSpecificOutput", {{"hookEventName", "PermissionRequest"}, {"decision", decision}}}};
}

nlohmann::json allowRule(AgentKind agent) {
  return {{"tool_name", "Bash"},
          {"tool_input", {{"command", kLongRule}}},
          {"permission_suggestions", kSuggestions},
          {"session_id", std::string(rawValue(agent))}};
}

nlohmann::json question(AgentKind agent) {
  return {{"tool_name", "AskUserQuestion"},
          {"tool_input", kQuestionInput},
          {"session_id", std::string(rawValue(agent))}};
}

nlohmann::json answered() {
  nlohmann::json input = kQuestionInput;
  // Answers are keyed by the full question text, with the chosen option's label as the value. The
  // rest of the input stays as it was sent.
  input["answers"] = {{kLongQuestion, kQuestionInput["questions"][0]["options"][0]["label"]}};
  return {{"behavior", "allow"}, {"updatedInput", input}};
}

class BridgeEchoTest : public BridgeThroughModelTest, public ::testing::WithParamInterface<Echo> {};

TEST_P(BridgeEchoTest, TheReplyCarriesWhatTheAgentSentWhole) {
  const Echo& echo = GetParam();
  // Must come before the bridge starts, since SetUp turned this off and the request would
  // otherwise be answered without a pending decision.
  prefs->setApproveFromNotch(true);
  nlohmann::json event = echo.request;
  event["hook_event_name"] = "PermissionRequest";
  event["cwd"] = "/work/echo";

  QProcess bridge;
  // runBridge would not do here: it waits for the bridge to exit, but this bridge stays open until
  // the test decides below.
  bridge.start(QString::fromLocal8Bit(std::getenv("TAMBERLYN_BRIDGE")),
               {"--agent", QString::fromUtf8(rawValue(echo.agent).data())});
  ASSERT_TRUE(bridge.waitForStarted(10000));
  bridge.write(QByteArray::fromStdString(event.dump()));
  bridge.closeWriteChannel();
  // The session check comes first because front() on an empty list is undefined. Both must hold
  // before the decision can be read.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !store().sessions().empty() && !store().sessions().front()->pending().empty(); },
      30'000));
  AgentSession* session = store().sessions().front();
  const auto decision = session->pending().front();
  if (echo.answerQuestion) {
    store().answer(
        decision, session,
        {{QString::fromStdString(kLongQuestion),
          QString::fromStdString(
              kQuestionInput["questions"][0]["options"][0]["label"].get<std::string>())}});
  } else {
    // The final true is what makes this Always allow.
    store().allow(decision, session, true);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(bridge.exitCode(), 0);
  // Parsing throws on empty or broken output, which fails the test. Comparing parsed values
  // ignores key order and spacing, so only the content has to match.
  const auto printed = nlohmann::json::parse(bridge.readAllStandardOutput().toStdString());
  EXPECT_EQ(printed, echo.decision);
}

// Claude and OpenCode get the suggested rules back, while Codex gets a bare allow for the same
// press and Devin a differently shaped reply without the hookSpecificOutput wrapper. The name
// becomes part of the test's name, so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    ReplyKinds, BridgeEchoTest,
    ::testing::Values(
        Echo{"ClaudeAlwaysAllow", AgentKind::claude, allowRule(AgentKind::claude), false,
             hookOutput({{"behavior", "allow"}, {"updatedPermissions", kSuggestions}})},
        Echo{"OpenCodeAlwaysAllow", AgentKind::opencode, allowRule(AgentKind::opencode), false,
             hookOutput({{"behavior", "allow"}, {"updatedPermissions", kSuggestions}})},
        Echo{"CodexAlwaysAllow", AgentKind::codex, allowRule(AgentKind::codex), false,
             hookOutput({{"behavior", "allow"}})},
        Echo{"DevinAlwaysAllow",
             AgentKind::devin,
             allowRule(AgentKind::devin),
             false,
             {{"decision", "approve"}}},
        Echo{"ClaudeQuestion", AgentKind::claude, question(AgentKind::claude), true,
             hookOutput(answered())},
        Echo{"OpenCodeQuestion", AgentKind::opencode, question(AgentKind::opencode), true,
             hookOutput(answered())}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
