// How often the closed island renders: with only the music waveform moving it must render at
// most 30 frames a second, and once the waveform has settled none at all. Frames are counted
// from the window's frameSwapped over a few seconds; the process's CPU time over the same span
// is reported beside them. Numbers are printed, never asserted.
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <memory>

#include "Notch/ClosedIslandPresenter.h"
#include "Runtime/Clock.h"
#include "ViewsModule.h"

Q_IMPORT_QML_PLUGIN(TamberlynPlugin)

namespace {

const char* const kIsland = R"(
import QtQuick
import Tamberlyn
Item {
    id: strip
    required property ClosedIslandPresenter presenter
    property bool cardShown: false
    property bool cardPlaying: true
    width: 600
    height: 40
    Waveform {
        x: 10
        y: 10
        width: 18
        height: 14
        visible: strip.cardShown
        isPlaying: strip.cardPlaying
    }
    IslandBackground {
        x: (strip.width - width) / 2
        width: strip.presenter.closedSize.width
        height: strip.presenter.closedSize.height
    }
    ClosedIslandView {
        x: (strip.width - width) / 2
        width: strip.presenter.closedSize.width
        height: strip.presenter.notchSize.height
        presenter: strip.presenter
    }
}
)";

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void run(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Span {
  double fps = 0;
  double cpuPercent = 0;
};

Span measure(QQuickWindow& window, int ms) {
  int frames = 0;
  const auto connection =
      QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
  const double cpuStart = cpuSeconds();
  QElapsedTimer timer;
  timer.start();
  run(ms);
  const double seconds = double(timer.elapsed()) / 1000.0;
  QObject::disconnect(connection);
  return {frames / seconds, (cpuSeconds() - cpuStart) / seconds * 100};
}

void BM_ClosedIslandFrames(benchmark::State& state) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  ManualClock clock;
  ClosedIslandPresenter presenter(clock);
  presenter.setNotchSize({200, 32});
  presenter.setMusic(true, {}, {QColor(255, 80, 160), QColor(80, 140, 255)});

  QQmlEngine engine;
  ViewsModule::addTo(engine);
  QQmlComponent component(&engine);
  component.setData(kIsland, QUrl("qrc:/ClosedIslandFramesBench.qml"));
  if (!component.isReady()) {
    state.SkipWithError(component.errorString().toStdString().c_str());
    return;
  }
  std::unique_ptr<QObject> object(
      component.createWithInitialProperties({{"presenter", QVariant::fromValue(&presenter)}}));
  auto* root = qobject_cast<QQuickItem*>(object.get());
  if (!root) {
    state.SkipWithError(component.errorString().toStdString().c_str());
    return;
  }
  QQuickWindow window;
  window.resize(600, 40);
  root->setParentItem(window.contentItem());
  window.show();
  run(500);

  Span playing, paused, cardSettled;
  for (auto _ : state) {
    // Music plays: only the wing's waveform moves.
    playing = measure(window, 3000);
    // Music paused: the music content leaves and the island is bare once its wings have
    // closed on their spring.
    presenter.setMusic(false);
    run(1500);
    paused = measure(window, 3000);
    // A waveform that stays on screen while paused (as a now-playing card shows it): it sinks
    // for 0.45 s, settles 0.6 s after the stop and then draws nothing.
    root->setProperty("cardShown", true);
    run(300);
    root->setProperty("cardPlaying", false);
    run(1000);
    cardSettled = measure(window, 3000);
  }
  state.counters["playing_fps"] = playing.fps;
  state.counters["playing_cpu_pct"] = playing.cpuPercent;
  state.counters["paused_fps"] = paused.fps;
  state.counters["paused_cpu_pct"] = paused.cpuPercent;
  state.counters["settled_card_fps"] = cardSettled.fps;
  state.counters["settled_card_cpu_pct"] = cardSettled.cpuPercent;
}
BENCHMARK(BM_ClosedIslandFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
