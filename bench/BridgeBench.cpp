// One complete hook event that expects no reply, through the real bridge binary: spawn,
// read standard input, normalise, gather the process context, deliver to a listening socket,
// exit. Measured in the same run as spawning /bin/true, so the ratio holds on any machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kEvent[] =
    R"({"hook_event_name":"PostToolUse","session_id":"bench","cwd":"/tmp","tool_name":"Bash",)"
    R"("tool_input":{"command":"ls -la"},"tool_response":{"stdout":"total 0\n"}})";

// Accepts connections on zizodu.sock in a fresh support folder and reads each request line,
// as the application does for an event that expects no reply.
class Listener {
 public:
  Listener() {
    char pattern[] = "/tmp/tamberlyn-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    const std::string path = dir_ + "/zizodu.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 64);
    thread_ = std::thread([this] {
      while (!stopping_) {
        pollfd listener{fd_, POLLIN, 0};
        if (poll(&listener, 1, 50) <= 0) continue;
        const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        char buffer[65536];
        while (recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        close(connection);
        ++received;
      }
    });
  }
  ~Listener() {
    stopping_ = true;
    thread_.join();
    close(fd_);
    std::filesystem::remove_all(dir_);
  }
  const std::string& dir() const { return dir_; }
  std::atomic<int> received{0};

 private:
  std::string dir_;
  int fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Spawns the program with the input on a pipe and output thrown away; returns the seconds
// from spawn to reaped exit.
double timeOneRun(const std::vector<std::string>& argv, char* const* envp, const char* input) {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) return 0;
  const size_t length = std::strlen(input);
  // Small enough for the pipe buffer, so the event is waiting before the program starts.
  if (write(in[1], input, length) != static_cast<ssize_t>(length)) return 0;
  close(in[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  return std::chrono::duration<double>(end - start).count();
}

void BM_BridgeEventVersusTrue(benchmark::State& state) {
  Listener listener;
  std::string support = "TAMBERLYN_SUPPORT_DIR=" + listener.dir();
  std::string home = "HOME=/tmp", path = "PATH=/usr/bin:/bin", term = "TERM_PROGRAM=bench";
  char* envp[] = {support.data(), home.data(), path.data(), term.data(), nullptr};
  const std::vector<std::string> bridge = {TAMBERLYN_BRIDGE_PATH, "--agent", "claude"};
  const std::vector<std::string> trueProgram = {"/bin/true"};
  double bridgeSeconds = 0, trueSeconds = 0;
  for (auto _ : state) {
    // Alternating keeps both measured under the same machine load.
    bridgeSeconds += timeOneRun(bridge, envp, kEvent);
    trueSeconds += timeOneRun(trueProgram, envp, kEvent);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["bridge_us"] = bridgeSeconds / runs * 1e6;
  state.counters["true_us"] = trueSeconds / runs * 1e6;
  state.counters["ratio"] = trueSeconds > 0 ? bridgeSeconds / trueSeconds : 0;
  state.counters["delivered"] = listener.received.load();
}
BENCHMARK(BM_BridgeEventVersusTrue)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
