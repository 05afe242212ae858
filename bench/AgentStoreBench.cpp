// The session store on the main thread: hook events through AgentStore::handle (10 000
// events spread over 200 sessions) and the cost of the display order the island reads.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "Agents/Sessions/AgentStore.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "Runtime/Clock.h"
#include "Runtime/SerialQueue.h"
#include "Preferences/Preferences.h"

namespace {

// Slot and round both come from one index: index % 200 picks the session, index / 200 the round.
// 10'000 events make 50 rounds, so each session gets 50 events.
constexpr int kSessions = 200;
constexpr int kEvents = 10'000;

// Settings and the support folder go to a temporary folder, never the user's own.
struct Sandbox {
  Sandbox() {
    // The paths are redirected before Preferences is made, so that nothing it opens through
    // QSettings' default locations can land in the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    prefs = std::make_unique<Preferences>(dir.filePath("prefs.conf"));
  }
  // Declared before prefs: members are destroyed in reverse order, so the folder is removed after
  // the Preferences that uses a file in it.
  QTemporaryDir dir;
  std::unique_ptr<Preferences> prefs;
  ManualClock clock;
  std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("tamberlyn.zizodu");
};

// A connection whose bridge end is already closed, as for every event that expects no reply.
std::shared_ptr<ZizoduConnection> connection(const std::shared_ptr<SerialQueue>& queue,
                                             std::string payload, int index) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  close(fds[0]);
  ZizoduRequest request;
  request.id = std::to_string(index);
  // Chosen by slot, not by bare index, so a session keeps one agent in every round. Index 0 and
  // index 200 are both slot 0 and both codex, whereas 200 % 3 is 2 and would switch the agent. The
  // terminal and process number below follow the slot for the same reason.
  request.agent = (index % kSessions) % 3 == 0 ? AgentKind::codex : AgentKind::claude;
  request.payload = std::move(payload);
  request.context.tty = "/dev/pts/" + std::to_string(index % kSessions);
  request.context.agentPID = 10'000 + index % kSessions;
  return ZizoduConnection::create(std::move(request), fds[1], queue);
}

// A turn's worth of events, cycled: tools run, finish and report.
std::string payload(int index) {
  static const char* const kNames[] = {"PreToolUse",   "PostToolUse", "AgentResponse",
                                       "PreToolUse",   "PostToolUse", "SubagentStart",
                                       "SubagentStop", "Stop"};
  // The name advances once per round, not per event: indexes 0 to 199 all send PreToolUse, 200 to
  // 399 PostToolUse, and 1600 starts the cycle again. The last round is 49, and 49 % 8 is 1, so
  // every session ends on PostToolUse.
  const char* name = kNames[(index / kSessions) % 8];
  nlohmann::json event = {{"hook_event_name", name},
                          {"session_id", "session-" + std::to_string(index % kSessions)},
                          {"cwd", "/home/dev/project-" + std::to_string(index % 17)},
                          {"model", "model-a"},
                          {"tool_name", "Bash"},
                          {"tool_input", {{"command", "make -j8 test && echo done"}}},
                          {"message", "Ran the **tests**; all passed."},
                          {"last_assistant_message", "Finished."}};
  return event.dump();
}

void BM_HandleEvents(benchmark::State& state) {
  Sandbox sandbox;
  // Made once for all iterations, so later ones replay the same events into a store that has
  // already handled them.
  AgentStore store(*sandbox.prefs, sandbox.clock);
  std::vector<std::string> payloads;
  for (int i = 0; i < kEvents; ++i) payloads.push_back(payload(i));
  for (auto _ : state) {
    // Socket pairs and requests are made with the timer stopped, leaving only the handle calls and
    // the size read in the measured time.
    state.PauseTiming();
    std::vector<std::shared_ptr<ZizoduConnection>> connections;
    connections.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i) {
      connections.push_back(connection(sandbox.queue, payloads[i], i));
    }
    state.ResumeTiming();
    for (auto& c : connections) store.handle(std::move(c));
    benchmark::DoNotOptimize(store.sessions().size());
    state.PauseTiming();
    // References the vector still holds are dropped untimed.
    connections.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
  state.counters["sessions"] = double(store.sessions().size());
}
BENCHMARK(BM_HandleEvents)->Unit(benchmark::kMillisecond);

void BM_OrderedSessions(benchmark::State& state) {
  Sandbox sandbox;
  AgentStore store(*sandbox.prefs, sandbox.clock);
  for (int i = 0; i < kEvents; ++i) {
    store.handle(connection(sandbox.queue, payload(i), i));
    // Gives each event a time of its own; two events of one session lie 200 * 7 = 1400 apart.
    sandbox.clock.advance(7);
  }
  for (auto _ : state) {
    auto ordered = store.orderedSessions();
    benchmark::DoNotOptimize(ordered.data());
  }
  state.counters["sessions"] = double(store.sessions().size());
}
BENCHMARK(BM_OrderedSessions)->Unit(benchmark::kMicrosecond);

void BM_VisibleAndAttention(benchmark::State& state) {
  Sandbox sandbox;
  AgentStore store(*sandbox.prefs, sandbox.clock);
  // The clock stands still here, so all events carry the same time.
  for (int i = 0; i < kEvents; ++i) store.handle(connection(sandbox.queue, payload(i), i));
  for (auto _ : state) {
    // Both reads share one iteration, so the reported time is their sum.
    benchmark::DoNotOptimize(store.visibleSessions().data());
    benchmark::DoNotOptimize(store.attentionSession());
  }
}
BENCHMARK(BM_VisibleAndAttention)->Unit(benchmark::kMicrosecond);

}  // namespace
