// The island in the application as it runs: the model with its socket server and session
// store, and the islands the application delegate makes, in temporary folders.
//
// - IslandIdle: with the island closed and nothing happening (no agents, the pointer still),
//   how many frames the islands render and how much CPU the process uses over 10 s.
// - IslandOpenLatency: from a permission request written to the agent socket to the island's
//   first frame drawn open, and to the first frame that shows the request's card; the median
//   and the worst of 15 requests.
// Numbers are printed as counters, never asserted.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "AppModel.h"
#include "Preferences/Preferences.h"
#include "Services/AgentServices.h"
#include "Services/IslandService.h"
#include "Shared/Base64.h"
#include "Shared/ZizoduProtocol.h"
#include "ViewsModule.h"

namespace {

// Adds user and system time of the whole process, all its threads included, since it started, so
// callers subtract two readings. 2 s and 500000 µs come out as 2.5.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Spins an event loop instead of sleeping, so timers, sockets and window events on this thread are
// still served during the wait.
void run(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Tests `done` before handling events, so a condition that already holds returns true at once;
// false means it still failed after `ms`.
template <typename Predicate>
bool runUntil(Predicate done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

// The running application's model and islands, in folders of their own.
struct RunningIslands {
  RunningIslands() {
    // Each variable gets a folder of its own name, so HOME points to HOME inside `dir`. This comes
    // first because whatever is made below may look these paths up.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME", "TAMBERLYN_SUPPORT_DIR"}) {
      const QString path = dir.filePath(QString::fromLatin1(name));
      QDir().mkpath(path);
      qputenv(name, path.toLocal8Bit());
    }
    // setPath() affects only QSettings objects made after it, so it has to precede `settings` and
    // the model.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("XDG_CONFIG_HOME"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("XDG_CONFIG_HOME"));
    QSettings settings;
    settings.setValue("didCompleteOnboarding", true);
    settings.setValue("islandStyle", "black");
    settings.sync();
    ViewsModule::addTo(engine);
    ModelServices services;
    auto agents = std::make_unique<SessionStoreService>(Preferences::shared());
    auto usage = std::make_unique<UsageTrackerService>();
    // The raw pointers are taken before the moves below: moving a unique_ptr leaves the object
    // where it is, but `agents` and `usage` themselves become null.
    AppDelegate::IslandParts parts{&engine, &agents->store(), &usage->tracker()};
    services.agents = std::move(agents);
    services.usage = std::move(usage);
    model = std::make_unique<AppModel>(std::move(services));
    notch = AppDelegate::makeIslands(*model, parts);
    model->setNotch(notch);
    model->start();
    notch->start();
    // A timeout is not reported here: the window list just stays empty, on which IslandOpenLatency
    // stops with an error and IslandIdle counts zero islands.
    runUntil([] { return !islandWindows().empty(); }, 10000);
    run(1500);  // the islands' first frames and start-up work
  }

  // Lets go of the islands before the model they were made from. The engine and the folder still
  // exist here, since members are destroyed after this body.
  ~RunningIslands() {
    notch.reset();
    model.reset();
  }

  // Takes every visible top-level Qt Quick window for an island, so a further window of that kind
  // would be counted too.
  static std::vector<QQuickWindow*> islandWindows() {
    std::vector<QQuickWindow*> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible()) {
        windows.push_back(quick);
      }
    }
    return windows;
  }

  // Declared first so that it is destroyed last: the folders are removed only after the engine and
  // the model are gone.
  QTemporaryDir dir;
  QQmlEngine engine;
  std::unique_ptr<AppModel> model;
  std::shared_ptr<NotchPort> notch;
};

// Reads the state through the `model` property of the window's first item. A missing item,
// property or model reads as closed, since an unknown property gives a null pointer here.
bool isOpen(QQuickWindow* window) {
  const auto children = window->contentItem()->childItems();
  if (children.isEmpty()) return false;
  auto* model = children.first()->property("model").value<QObject*>();
  return model && model->property("isOpen").toBool();
}

// Searches depth first. A hidden or fully transparent item rules out everything beneath it, so a
// card inside a container at opacity 0 does not count as shown.
bool showsCard(QQuickItem* item) {
  if (!item->isVisible() || item->opacity() <= 0) return false;
  // The QML engine adds a suffix to the class name of a type written in QML, as in
  // PermissionCard_QMLTYPE_12, hence the prefix test.
  if (QString::fromLatin1(item->metaObject()->className()).startsWith("PermissionCard")) {
    return true;
  }
  const auto children = item->childItems();
  return std::any_of(children.begin(), children.end(), showsCard);
}

// The caller owns the returned descriptor and closes it; -1 means that the connection failed.
int connectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The payload travels as Base64 text inside an outer JSON object. dump() without an indent writes
// no raw newline, so the one appended here is the only one and ends the message.
std::string permissionRequest() {
  const nlohmann::json payload = {{"hook_event_name", "PermissionRequest"},
                                  {"session_id", "bench"},
                                  {"cwd", "/tmp/site"},
                                  {"tool_name", "Bash"},
                                  {"tool_input", {{"command", "make install"}}}};
  const nlohmann::json line = {{"id", "00000000-0000-0000-0000-000000000001"},
                               {"agent", "claude"},
                               {"payload", Base64::encode(payload.dump())},
                               {"expectsReply", true},
                               {"context", nlohmann::json::object()}};
  return line.dump() + "\n";
}

void IslandIdle(benchmark::State& state) {
  RunningIslands islands;
  const auto windows = RunningIslands::islandWindows();
  for (auto _ : state) {
    int frames = 0;
    // Kept so that they can be cut before `frames`, which the lambdas hold by reference, goes out
    // of scope.
    std::vector<QMetaObject::Connection> connections;
    for (QQuickWindow* window : windows) {
      connections.push_back(
          QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; }));
    }
    const double cpu = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    run(10000);
    const double seconds = timer.elapsed() / 1000.0;
    for (const auto& connection : connections) QObject::disconnect(connection);
    state.counters["islands"] = double(windows.size());
    state.counters["frames"] = frames;
    // 100 stands for one core kept busy: 0.3 CPU seconds over 10 s give 3, and several busy
    // threads can go past 100.
    state.counters["cpu%"] = 100.0 * (cpuSeconds() - cpu) / seconds;
  }
}
// The fixed count keeps the library from repeating the 10 s measurement to settle its own timing.
BENCHMARK(IslandIdle)->Iterations(1)->Unit(benchmark::kSecond);

void IslandOpenLatency(benchmark::State& state) {
  RunningIslands islands;
  const auto windows = RunningIslands::islandWindows();
  if (windows.empty()) {
    state.SkipWithError("no island window");
    return;
  }
  QQuickWindow* window = windows.front();
  const std::string socketPath = ZizoduProtocol::socketPath();
  const std::string request = permissionRequest();
  std::vector<double> openMs;
  std::vector<double> cardMs;
  for (auto _ : state) {
    for (int round = 0; round < 15; ++round) {
      double opened = -1;
      double card = -1;
      QElapsedTimer timer;
      // Both times are taken when a frame is swapped, and -1 means not seen yet. The card is
      // looked for only once the island counts as open, though one frame may settle both.
      const auto connection = QObject::connect(
          window, &QQuickWindow::frameSwapped, [&] {
            if (opened < 0 && isOpen(window)) opened = timer.nsecsElapsed() / 1e6;
            if (opened >= 0 && card < 0 && showsCard(window->contentItem())) {
              card = timer.nsecsElapsed() / 1e6;
            }
          });
      const int fd = connectTo(socketPath);
      if (fd < 0) {
        state.SkipWithError("cannot connect to the agent socket");
        return;
      }
      // Started after connecting, so the time that takes is not counted.
      timer.start();
      // With MSG_NOSIGNAL a peer that has hung up makes send() fail instead of ending the process
      // with SIGPIPE.
      [[maybe_unused]] auto sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      runUntil([&] { return card >= 0; }, 20000);
      // The lambda refers to this round's locals, so it must not outlive the round.
      QObject::disconnect(connection);
      // A time that was not seen is left out rather than stored as -1, which would pull the median
      // down.
      if (opened >= 0) openMs.push_back(opened);
      if (card >= 0) cardMs.push_back(card);
      // The agent goes away unanswered; the island closes and settles before the next round.
      close(fd);
      islands.notch->closeAutomaticallyOpened();
      // If the island were still open when the next round starts, that round's first frame would
      // count as its opening.
      runUntil([&] { return !isOpen(window); }, 5000);
      run(800);
    }
  }
  // Sorts a copy, so the caller's order stays. 15 values give index 7, the eighth; an even number
  // gives the upper of the middle two, and none gives -1.
  auto median = [](std::vector<double> values) {
    if (values.empty()) return -1.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  state.counters["open_median_ms"] = median(openMs);
  state.counters["open_worst_ms"] = openMs.empty() ? -1 : *std::max_element(openMs.begin(), openMs.end());
  state.counters["card_median_ms"] = median(cardMs);
  state.counters["card_worst_ms"] = cardMs.empty() ? -1 : *std::max_element(cardMs.begin(), cardMs.end());
  // Counts the rounds in which the card appeared in time, so fewer than 15 means that some timed
  // out.
  state.counters["rounds"] = double(cardMs.size());
}
BENCHMARK(IslandOpenLatency)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
