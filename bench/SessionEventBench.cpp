// The work one hook event costs on the main thread with 100, 1,000 and 10,000 sessions known,
// with every per-session reader attached (the closed and open island's presenters and the
// agents tab's list): a new session arriving, and an event for a session already known. The
// time per event should stay flat as the number of sessions grows.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Agents/Sessions/AgentStore.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "Agents/ViewModels/SessionListModel.h"
#include "Notch/ClosedIslandPresenter.h"
#include "Notch/OpenIslandPresenter.h"
#include "Preferences/Preferences.h"
#include "Runtime/Clock.h"
#include "Runtime/SerialQueue.h"

namespace {

// Settings go to a temporary folder, never the user's own.
struct Readers {
  Readers() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    prefs = std::make_unique<Preferences>(dir.filePath("prefs.conf"));
    store = std::make_unique<AgentStore>(*prefs, clock);
    closed = std::make_unique<ClosedIslandPresenter>(clock);
    closed->setStore(store.get());
    open = std::make_unique<OpenIslandPresenter>(OpenIslandPresenter::Sources{store.get()});
    list = std::make_unique<SessionListModel>(store.get(), nullptr, clock, QDir::homePath());
  }

  // A connection whose bridge end is already closed, as for every event that expects no reply.
  std::shared_ptr<ZizoduConnection> event(const std::string& name, int session) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    close(fds[0]);
    ZizoduRequest request;
    request.id = std::to_string(session);
    request.agent = AgentKind::claude;
    request.payload = nlohmann::json{{"hook_event_name", name},
                                     {"session_id", "session-" + std::to_string(session)},
                                     {"cwd", "/home/dev/project-" + std::to_string(session % 17)},
                                     {"tool_name", "Bash"},
                                     {"tool_input", {{"command", "make test"}}}}
                          .dump();
    request.context.tty = "/dev/pts/" + std::to_string(session % 64);
    return ZizoduConnection::create(std::move(request), fds[1], queue);
  }

  // Hands one event to the store and lets the queued reordering run, as the event loop would.
  void handle(std::shared_ptr<ZizoduConnection> connection) {
    store->handle(std::move(connection));
    QCoreApplication::sendPostedEvents();
    clock.advance(1);
  }

  QTemporaryDir dir;
  ManualClock clock;
  std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("tamberlyn.zizodu");
  std::unique_ptr<Preferences> prefs;
  std::unique_ptr<AgentStore> store;
  std::unique_ptr<ClosedIslandPresenter> closed;
  std::unique_ptr<OpenIslandPresenter> open;
  std::unique_ptr<SessionListModel> list;
};

// Known sessions, each working on a tool, so every reader has all of them to weigh.
void fill(Readers& readers, int sessions) {
  for (int i = 0; i < sessions; ++i) readers.handle(readers.event("PreToolUse", i));
}

void BM_NewSessionEvent(benchmark::State& state) {
  Readers readers;
  int next = int(state.range(0));
  fill(readers, next);
  for (auto _ : state) {
    state.PauseTiming();
    auto connection = readers.event("SessionStart", next++);
    state.ResumeTiming();
    readers.handle(std::move(connection));
  }
  state.counters["sessions"] = double(readers.store->sessions().size());
}
BENCHMARK(BM_NewSessionEvent)->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_KnownSessionEvent(benchmark::State& state) {
  Readers readers;
  const int sessions = int(state.range(0));
  fill(readers, sessions);
  static const char* const kNames[] = {"PreToolUse", "PostToolUse", "Stop", "UserPromptSubmit"};
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Sessions spread over the whole list, so their rows move across it.
    auto connection = readers.event(kNames[i % 4], (i * 7919) % sessions);
    ++i;
    state.ResumeTiming();
    readers.handle(std::move(connection));
  }
  state.counters["sessions"] = double(sessions);
}
BENCHMARK(BM_KnownSessionEvent)->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
