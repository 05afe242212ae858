// Throughput of the agent socket: no-reply requests from many concurrent clients, and the
// round trip of one waiting request answered on the main thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Agents/Socket/ZizoduConnection.h"
#include "Agents/Socket/ZizoduServer.h"
#include "Shared/Base64.h"

namespace {

// One request as the clients send it: a JSON object on a single line, whose payload is a second
// JSON document, the hook event, in Base64. The argument decides only the expectsReply field, so
// both benchmarks send otherwise equal requests.
std::string line(bool expectsReply) {
  nlohmann::json object = {
      {"id", "00000000-0000-0000-0000-000000000000"},
      {"agent", "claude"},
      {"payload", Base64::encode(R"({"hook_event_name":"PreToolUse","session_id":"s","tool_name":"Bash"})")},
      {"expectsReply", expectsReply},
      {"context", {{"tty", "/dev/pts/1"}, {"agentPID", 1234}}}};
  return object.dump() + "\n";
}

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int connectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // Zeroed first, because the copy below brings no terminating zero of its own.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct BenchServer {
  BenchServer() {
    char pattern[] = "/tmp/tamberlyn-bench-XXXXXX";
    dir = mkdtemp(pattern);
    setenv("TAMBERLYN_SUPPORT_DIR", dir.c_str(), 1);
    // The count rises before the reply and for finished connections too, so requests that want no
    // answer are counted as well.
    server = std::make_unique<ZizoduServer>([this](std::shared_ptr<ZizoduConnection> c) {
      ++handled;
      if (!c->isFinished()) c->reply("{}");
    });
    server->start();
  }
  ~BenchServer() {
    // The server goes first: its callback uses this object, and its socket lies in the folder
    // removed next.
    server.reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  std::unique_ptr<ZizoduServer> server;
  std::atomic<int64_t> handled{0};
};

void BM_NoReplyRequestsFromConcurrentClients(benchmark::State& state) {
  BenchServer bench;
  const std::string path = bench.dir + "/zizodu.sock";
  const std::string request = line(false);
  const int clients = int(state.range(0));
  constexpr int kPerClient = 200;
  for (auto _ : state) {
    // The count runs on across iterations, so each one waits for its own share on top of it: 8
    // clients add 1600.
    const int64_t target = bench.handled + int64_t(clients) * kPerClient;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      // Capturing by reference holds because the threads are joined before the iteration ends.
      threads.emplace_back([&] {
        for (int i = 0; i < kPerClient; ++i) {
          const int fd = connectTo(path);
          if (fd < 0) continue;
          [[maybe_unused]] auto n = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
          char byte;
          [[maybe_unused]] auto r = recv(fd, &byte, 1, 0);  // the server closes at once
          close(fd);
        }
      });
    }
    while (bench.handled < target) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Joined only once all requests are counted, since a blocked main thread could not turn its
    // event loop for them.
    for (auto& t : threads) t.join();
  }
  state.SetItemsProcessed(state.iterations() * clients * kPerClient);
}
BENCHMARK(BM_NoReplyRequestsFromConcurrentClients)->Arg(1)->Arg(8)->Arg(32)->UseRealTime();

void BM_WaitingRequestRoundTrip(benchmark::State& state) {
  BenchServer bench;
  const std::string path = bench.dir + "/zizodu.sock";
  const std::string request = line(true);
  for (auto _ : state) {
    const int fd = connectTo(path);
    [[maybe_unused]] auto n = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[256];
    // This thread is client and event loop at once, so it polls without waiting and handles events
    // in between; a blocking read here would stop the reply it waits for.
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Reads until the server closes, so the close is part of the measured round trip.
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    close(fd);
  }
}
BENCHMARK(BM_WaitingRequestRoundTrip)->UseRealTime();

}  // namespace
