// Events of one session reach the store in the order their lines arrived, however large: a
// line of megabytes is decoded and read apart while the small line after it is read at once,
// and the small one must still wait for it. Real socket, real model and store.
#include <gtest/gtest.h>

#include <QTest>
#include <nlohmann/json.hpp>

#include "Agents/Sessions/AgentSession.h"
#include "Agents/Sessions/AgentStore.h"
#include "AppModel.h"
#include "Harness/SocketClient.h"
#include "Harness/TempDir.h"
#include "ModelFixture.h"
#include "Preferences/Preferences.h"
#include "Shared/ZizoduProtocol.h"

namespace {

using nlohmann::json;

// One event as the bridge writes it for Claude Code (payload keys sorted, as the bridge's
// JSON writer leaves them), waiting for an answer when the bridge would.
std::string line(const std::string& id, const json& payload) {
  ZizoduRequest request;
  request.id = id;
  request.agent = AgentKind::claude;
  request.payload = payload.dump();
  request.expectsReply = payload.at("hook_event_name") == "PermissionRequest";
  return ZizoduProtocol::encode(request) + "\n";
}

json event(const std::string& name, json extra = json::object()) {
  extra["hook_event_name"] = name;
  extra["session_id"] = "ord";
  extra["cwd"] = "/work/ord";
  return extra;
}

json bash(const std::string& command) {
  return {{"tool_name", "Bash"}, {"tool_input", {{"command", command}}}};
}

struct Sequence {
  const char* name;
  json first;                        // large
  json second;                       // small, sent at once after it on another connection
  std::vector<AgentSignal> signals;  // what the store reported, in order
  AgentStatus::Kind status;
  bool requestWaits;  // the permission request of the sequence still waits for the user
};

class EventOrderTest : public ::testing::TestWithParam<Sequence> {
 protected:
  void SetUp() override {
    prefs = std::make_unique<Preferences>(QString::fromStdString(dir.file("prefs.conf")));
    ModelServices services;
    services.prefs = prefs.get();
    services.installation = std::make_unique<FakeRounds>(log);
    model = std::make_unique<AppModel>(std::move(services));
    model->startZizodu();
    ASSERT_TRUE(model->zizodu());
    model->agents().setOnSignal(
        [this](AgentSignal signal, AgentSession*) { signals.push_back(signal); });
  }

  AgentStore& store() const { return static_cast<SessionStoreService&>(model->agents()).store(); }

  TempDir dir;
  CallLog log;
  std::vector<AgentSignal> signals;
  std::unique_ptr<Preferences> prefs;
  std::unique_ptr<AppModel> model;
};

TEST_P(EventOrderTest, ASessionsEventsAreHandledInTheOrderTheyCame) {
  const Sequence& sequence = GetParam();
  // Made before connecting, as the bridge makes its line: the server gives a connection a few
  // seconds to send it.
  const std::string firstLine = line("FIRST", sequence.first);
  const std::string secondLine = line("SECOND", sequence.second);
  SocketClient first;
  SocketClient second;
  ASSERT_TRUE(first.connectTo(ZizoduProtocol::socketPath()));
  ASSERT_TRUE(first.send(firstLine));
  ASSERT_TRUE(second.connectTo(ZizoduProtocol::socketPath()));
  ASSERT_TRUE(second.send(secondLine));

  ASSERT_TRUE(QTest::qWaitFor([&] { return signals.size() >= 2; }, 30'000));
  EXPECT_EQ(signals, sequence.signals);
  ASSERT_EQ(store().sessions().size(), 1u);
  AgentSession* session = store().sessions().front();
  EXPECT_EQ(session->status().kind(), sequence.status);

  const bool firstAsks = sequence.first.at("hook_event_name") == "PermissionRequest";
  const bool secondAsks = sequence.second.at("hook_event_name") == "PermissionRequest";
  if (!firstAsks && !secondAsks) return;
  SocketClient& asking = firstAsks ? first : second;
  if (sequence.requestWaits) {
    QTest::qWait(300);
    EXPECT_EQ(session->pending().size(), 1u);
    EXPECT_FALSE(asking.readToEnd(0)) << "the request was answered";
  } else {
    EXPECT_TRUE(session->pending().empty());
    const auto answer = asking.readToEnd(5000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, json({{"id", firstAsks ? "FIRST" : "SECOND"}}).dump() + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    LargeThenSmall, EventOrderTest,
    ::testing::Values(
        Sequence{"PromptOf400KiBThenAPermissionRequest",
                 event("UserPromptSubmit", {{"prompt", std::string(400 * 1024, 'p')}}),
                 event("PermissionRequest", bash("ls")),
                 {AgentSignal::promptSubmitted, AgentSignal::needsAttention},
                 AgentStatus::Kind::needsAttention,
                 true},
        Sequence{"StopWithA3MBMessageThenTheSessionsEnd",
                 event("Stop", {{"last_assistant_message", std::string(3'000'000, 'm')}}),
                 event("SessionEnd"),
                 {AgentSignal::finished, AgentSignal::ended},
                 AgentStatus::Kind::ended,
                 false},
        Sequence{"PermissionRequestOf2MBThenAStop",
                 event("PermissionRequest", bash("echo " + std::string(2'000'000, 'y'))),
                 event("Stop", {{"last_assistant_message", "done"}}),
                 {AgentSignal::needsAttention, AgentSignal::finished},
                 AgentStatus::Kind::done,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
