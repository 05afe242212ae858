// The agents tab's session list under load: 200 sessions whose hook events arrive at 1,000 per
// second for two seconds, with a consumer that reads every role of every changed row as a
// view's delegates would. Reports the longest gap between two turns of the main event loop
// (the main thread's responsiveness) and how many row signals the list sent. And the cost of
// one change while 1,000 permission requests wait, each on its own connection.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "Agents/Sessions/AgentSession.h"
#include "Agents/Sessions/AgentStore.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "Agents/ViewModels/AgentsTabModel.h"
#include "Agents/ViewModels/SessionListModel.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Runtime/SerialQueue.h"
#include "Preferences/Preferences.h"

namespace {

constexpr int kSessions = 200;
constexpr int kEventsPerSecond = 1000;
constexpr int kRunMs = 2000;

struct Sandbox {
  Sandbox() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    prefs = std::make_unique<Preferences>(dir.filePath("prefs.conf"));
  }
  QTemporaryDir dir;
  std::unique_ptr<Preferences> prefs;
  std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("tamberlyn.zizodu");
};

std::shared_ptr<ZizoduConnection> connection(const std::shared_ptr<SerialQueue>& queue,
                                             const nlohmann::json& payload, int index) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  close(fds[0]);  // the bridge expects no reply
  ZizoduRequest request;
  request.id = std::to_string(index);
  request.agent = AgentKind::claude;
  request.payload = payload.dump();
  return ZizoduConnection::create(std::move(request), fds[1], queue);
}

// The events of one session's turn, cycled: each changes status, texts or order. Prompts come
// only at the start: each one is counted in the settings file, a disk write of its own that
// the user's typing paces, not the agents.
nlohmann::json event(int index) {
  static const char* const kNames[] = {"UserPromptSubmit", "PreToolUse",  "PostToolUse",
                                       "PreToolUse",       "PostToolUse", "Stop"};
  const int step = index < kSessions ? 0 : 1 + (index / kSessions) % 5;
  const int session = index % kSessions;
  nlohmann::json payload = {{"hook_event_name", kNames[step]},
                            {"session_id", "session-" + std::to_string(session)},
                            {"cwd", "/home/dev/project-" + std::to_string(session)},
                            {"prompt", "run the tests " + std::to_string(index)},
                            {"tool_name", "Bash"},
                            {"tool_input", {{"command", "make test " + std::to_string(index)}}},
                            {"last_assistant_message", "Finished step " + std::to_string(index)}};
  return payload;
}

void BM_AgentsTabUnderEventLoad(benchmark::State& state) {
  Sandbox sandbox;
  AgentStore store(*sandbox.prefs, Clock::system());
  AgentsTabModel tab(&store, nullptr, *sandbox.prefs, Clock::system(), Scheduler::main(),
                     QStringLiteral("/home/dev"));
  SessionListModel& list = *tab.sessions();

  // A view's delegates read the roles of the rows that changed.
  qint64 rowSignals = 0;
  QObject::connect(&list, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                     ++rowSignals;
                     for (int row = from.row(); row <= to.row(); ++row) {
                       for (int role : roles)
                         benchmark::DoNotOptimize(list.data(list.index(row), role));
                     }
                   });
  QObject::connect(&list, &QAbstractItemModel::rowsMoved, [&] { ++rowSignals; });

  int index = 0;
  for (; index < kSessions; ++index) store.handle(connection(sandbox.queue, event(index), index));
  QCoreApplication::processEvents();

  double longestGapMs = 0;
  qint64 connectNs = 0;
  qint64 handleNs = 0;
  qint64 turns = 0;
  qint64 sent = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTurnNs = clock.nsecsElapsed();
    sent = 0;
    turns = 0;
    rowSignals = 0;

    // Events arrive on time: each firing sends what is due by now.
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(1);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
      const qint64 due = clock.elapsed() * kEventsPerSecond / 1000;
      while (sent < due) {
        QElapsedTimer t;
        t.start();
        auto c = connection(sandbox.queue, event(index), index);
        connectNs += t.nsecsElapsed();
        t.restart();
        store.handle(std::move(c));
        handleNs += t.nsecsElapsed();
        ++index;
        ++sent;
      }
    });
    // A zero timer fires once per turn of the event loop.
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      longestGapMs = std::max(longestGapMs, double(now - lastTurnNs) / 1e6);
      lastTurnNs = now;
      ++turns;
    });
    QEventLoop loop;
    QTimer::singleShot(kRunMs, &loop, &QEventLoop::quit);
    feeder.start();
    turn.start();
    loop.exec();
  }
  state.counters["longest_gap_ms"] = longestGapMs;
  state.counters["events"] = double(sent);
  state.counters["loop_turns"] = double(turns);
  state.counters["row_signals"] = double(rowSignals);
  state.counters["rows"] = double(list.count());
  state.counters["connect_ms"] = double(connectNs) / 1e6;
  state.counters["handle_ms"] = double(handleNs) / 1e6;
}
BENCHMARK(BM_AgentsTabUnderEventLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int kWaiting = 1000;

// A permission request whose bridge waits for the answer; its end is kept in `bridges`.
std::shared_ptr<ZizoduConnection> permissionRequest(const std::shared_ptr<SerialQueue>& queue,
                                                    const std::string& session,
                                                    std::vector<int>& bridges) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  bridges.push_back(fds[0]);
  ZizoduRequest request;
  request.id = std::to_string(bridges.size());
  request.agent = AgentKind::claude;
  request.expectsReply = true;
  request.payload = nlohmann::json{{"hook_event_name", "PermissionRequest"},
                                   {"session_id", session},
                                   {"cwd", "/home/dev/" + session},
                                   {"tool_name", "Bash"},
                                   {"tool_input", {{"command", "make test"}}}}
                        .dump();
  return ZizoduConnection::create(std::move(request), fds[1], queue);
}

// One change while kWaiting sessions wait for the user, a permission request each: a request
// of one more session arrives and the list settles (rows, cards, shortcut owners). Its answer,
// which puts things back, is not timed.
void BM_OneChangeWithManyWaitingRequests(benchmark::State& state) {
  Sandbox sandbox;
  AgentStore store(*sandbox.prefs, Clock::system());
  AgentsTabModel tab(&store, nullptr, *sandbox.prefs, Clock::system(), Scheduler::main(),
                     QStringLiteral("/home/dev"));
  SessionListModel& list = *tab.sessions();
  std::vector<int> bridges;
  QElapsedTimer fill;
  fill.start();
  for (int i = 0; i < kWaiting; ++i) {
    store.handle(permissionRequest(sandbox.queue, "waiting-" + std::to_string(i), bridges));
    QCoreApplication::sendPostedEvents();
  }
  const qint64 fillNs = fill.nsecsElapsed();

  const QString latestID = AgentSession::makeID(AgentKind::claude, QStringLiteral("latest"));
  for (auto _ : state) {
    store.handle(permissionRequest(sandbox.queue, "latest", bridges));
    QCoreApplication::sendPostedEvents();
    benchmark::DoNotOptimize(list.permissionShortcutOwner());

    state.PauseTiming();
    AgentSession* latest = store.index().find(latestID);
    if (latest && !latest->pending().empty()) {
      store.allow(latest->pending().front(), latest, false);
    }
    QCoreApplication::sendPostedEvents();
    state.ResumeTiming();
  }
  // The requests arriving one by one before the timed changes, each settled in turn.
  state.counters["fill_ms"] = double(fillNs) / 1e6;
  state.counters["waiting"] = double(store.index().pendingCount());
  state.counters["rows"] = double(list.count());
  for (int fd : bridges) close(fd);
}
BENCHMARK(BM_OneChangeWithManyWaitingRequests)->Unit(benchmark::kMillisecond);

}  // namespace
