// Real bridge processes (TAMBERLYN_BRIDGE) started by the hundred and let go together, as
// several agents running tools side by side start their hooks, against the real server: every
// event arrives, also while another client sends a line of 100 MB.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Agents/Socket/ZizoduConnection.h"
#include "Agents/Socket/ZizoduServer.h"
#include "Harness/SocketClient.h"
#include "Harness/TempDir.h"

extern char** environ;

namespace {

using nlohmann::json;

// A bridge started as an agent's hook and waiting for its event on standard input.
struct WaitingHook {
  pid_t pid = -1;
  int input = -1;  // the write end of its standard input
};

WaitingHook startHook(const std::string& bridge) {
  WaitingHook hook;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return hook;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> arguments{bridge, "--agent", "claude"};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The test's environment names its own support folder.
  if (posix_spawn(&hook.pid, bridge.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    hook.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[0]);
  hook.input = pipeFds[1];
  return hook;
}

// Exit status, -1 when it ended by a signal.
int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ZizoduBurstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<ScopedEnv>("TAMBERLYN_SUPPORT_DIR", dir_.file("support"));
    server_ = std::make_unique<ZizoduServer>([this](std::shared_ptr<ZizoduConnection> c) {
      if (const auto payload = json::parse(c->request().payload, nullptr, false);
          payload.is_object() && payload.value("hook_event_name", "") == "PreToolUse") {
        sessions_.insert(payload.value("session_id", ""));
      }
      c->reply(std::nullopt);
    });
    ASSERT_FALSE(server_->start());
  }

  TempDir dir_;
  std::unique_ptr<ScopedEnv> env_;
  std::unique_ptr<ZizoduServer> server_;
  std::set<std::string> sessions_;
};

TEST_F(ZizoduBurstTest, EveryHookOfABurstArrives) {
  const char* bridge = std::getenv("TAMBERLYN_BRIDGE");
  ASSERT_TRUE(bridge && *bridge) << "TAMBERLYN_BRIDGE is not set";
  constexpr int kHooks = 300;
  const struct {
    const char* name;
    bool longLineMeanwhile;
  } cases[] = {{"idle", false}, {"whileALongLineArrives", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sessions_.clear();
    std::vector<WaitingHook> hooks;
    for (int i = 0; i < kHooks; ++i) {
      hooks.push_back(startHook(bridge));
      ASSERT_GT(hooks.back().pid, 0);
    }
    std::atomic<bool> sending{false};
    std::thread longLine;
    if (c.longLineMeanwhile) {
      longLine = std::thread([&] {
        SocketClient client;
        if (!client.connectTo(dir_.file("support/zizodu.sock"))) return;
        sending = true;
        // The server closes it once it passes its limit for a line; the send then fails.
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 100 && client.send(chunk); ++i) {
        }
      });
      ASSERT_TRUE(QTest::qWaitFor([&] { return sending.load(); }, 20000));
    }
    // Let go together: each bridge reads its event to the end of its input, then connects.
    for (int i = 0; i < kHooks; ++i) {
      const json event = {{"hook_event_name", "PreToolUse"},
                          {"session_id", "burst-" + std::to_string(i)},
                          {"tool_name", "Bash"},
                          {"tool_input", {{"command", "ls"}}}};
      const std::string bytes = event.dump();
      EXPECT_EQ(write(hooks[size_t(i)].input, bytes.data(), bytes.size()), ssize_t(bytes.size()));
      close(hooks[size_t(i)].input);
    }
    // Every bridge ends within a few seconds of its own, busy machine or not; the wait is long
    // so that a starved machine only makes the test slow.
    const bool allArrived =
        QTest::qWaitFor([&] { return sessions_.size() == size_t(kHooks); }, 120000);
    int failed = 0;
    for (const auto& hook : hooks) failed += reap(hook.pid) != 0;
    if (longLine.joinable()) longLine.join();
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(allArrived) << kHooks - int(sessions_.size()) << " of " << kHooks << " lost";
  }
}

}  // namespace
