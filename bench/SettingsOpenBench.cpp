// Opening the settings window the first time in a process: the QML engine made (as when no
// island runs), the window and the General page built, every agent's hook state read from a
// throw-away home, and the first frame drawn. Reports that time, the main thread's CPU time
// for it, and a second opening after closing. Run with --benchmark_filter=SettingsOpen.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "Agents/Hooks/AgentEnvironment.h"
#include "Agents/Hooks/HookInstaller.h"
#include "Runtime/Scheduler.h"
#include "Settings/AppActivation.h"
#include "Preferences/Preferences.h"
#include "Settings/SettingsNavigation.h"
#include "Settings/SettingsWindowController.h"

namespace {

// The CPU time this thread has used, in milliseconds: unlike the wall time, it does not grow
// when other processes load the machine.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Shows the window and waits for its first drawn frame; the milliseconds it took.
double openAndDraw(SettingsWindowController& controller, QElapsedTimer& clock) {
  QQuickWindow* window = controller.quickWindow();
  if (!window) return -1;
  QEventLoop loop;
  QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  AppActivation::bringForward(window);
  loop.exec();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void BM_SettingsOpen(benchmark::State& state) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("TAMBERLYN_SUPPORT_DIR", (home.path() + "/support").toUtf8());
  Preferences prefs(home.filePath("Tamberlyn.conf"));

  SettingsServices services;
  services.prefs = &prefs;
  services.scheduler = &Scheduler::main();
  services.setup = HookInstaller::setup;
  services.isPresent = AgentEnvironment::isInstalled;
  services.integrationFile = [](AgentKind agent) { return HookInstaller::integration(agent).file; };

  for (auto _ : state) {
    const double cpuStart = threadCpuMs();
    QElapsedTimer first;
    first.start();
    SettingsWindowController controller(services, SettingsNavigation::shared());
    const double firstMs = openAndDraw(controller, first);
    const double firstCpuMs = threadCpuMs() - cpuStart;
    controller.window()->close();

    QElapsedTimer again;
    again.start();
    const double againMs = openAndDraw(controller, again);
    controller.window()->close();

    state.counters["first_open_ms"] = firstMs;
    state.counters["first_open_cpu_ms"] = firstCpuMs;
    state.counters["reopen_ms"] = againMs;
    state.SetIterationTime(firstMs / 1000.0);
  }
}

}  // namespace

BENCHMARK(BM_SettingsOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
