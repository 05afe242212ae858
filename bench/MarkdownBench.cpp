// Plans in Markdown, as agents send them.
//
// - MarkdownParse/N: the blocks and rich text of a plan of N × 12 KB whose every third character
//   is an unmatched "*" (and, to the same length, of "[" alone), for N = 1, 4 and 16; the time
//   must grow linearly (Google Benchmark fits the complexity).
// - PlanViewOpen: from making the plan's view (as the plan card does at each opening of the
//   island) in an off-screen window to its first frame, for a small plan and for a 48 KB plan
//   with 16,000 unmatched "*"; the large plan's extra time, in 60 Hz frames, is `extra_frames`
//   (wall time) and `extra_frames_cpu` (the main thread's CPU time, steady on a busy machine).
// Numbers are printed, never asserted.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <memory>

#include "Agents/ViewModels/Markdown.h"
#include "Agents/ViewModels/MarkdownDocument.h"
#include "ViewsModule.h"

namespace {

QString unmatchedStars(int characters) {
  QString text;
  text.reserve(characters);
  while (text.size() + 3 <= characters) text += QStringLiteral("*a ");
  return text;
}

void MarkdownParse(benchmark::State& state) {
  const int size = int(state.range(0)) * 12 * 1024;
  const QString stars = unmatchedStars(size);
  const QString brackets(size, QLatin1Char('['));
  for (auto _ : state) {
    // Past the display limit of a plan card, so the renderer's own speed is measured.
    benchmark::DoNotOptimize(Markdown::inlineRichText(stars));
    benchmark::DoNotOptimize(Markdown::inlineRichText(brackets));
  }
  state.SetComplexityN(size);
  state.SetBytesProcessed(int64_t(state.iterations()) * size * 2);
}
// Fitted to a straight line: the RMS says how far the times stray from linear growth.
BENCHMARK(MarkdownParse)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// CPU time of this thread in milliseconds: unlike the wall time, it does not grow when other
// processes load the machine. The offscreen platform renders on this thread.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Milliseconds from making a MarkdownView with `markdown` to its first frame on screen; the
// main thread's CPU milliseconds for it in `cpuMs`.
double openMs(QQmlEngine& engine, QQuickWindow& window, const QString& markdown,
              double* cpuMs = nullptr) {
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport Tamberlyn\nMarkdownView { width: 560; height: 220 }",
      QUrl(QStringLiteral("qrc:/MarkdownBench.qml")));
  QElapsedTimer timer;
  timer.start();
  const double cpuStart = threadCpuMs();
  std::unique_ptr<QObject> object(
      component.createWithInitialProperties({{QStringLiteral("markdown"), markdown}}));
  auto* view = qobject_cast<QQuickItem*>(object.get());
  if (!view) return -1;
  view->setParentItem(window.contentItem());
  QEventLoop loop;
  const auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop,
                                        &QEventLoop::quit);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  window.update();
  loop.exec();
  QObject::disconnect(swapped);
  if (cpuMs) *cpuMs = threadCpuMs() - cpuStart;
  return timer.nsecsElapsed() / 1e6;
}

void PlanViewOpen(benchmark::State& state) {
  QQmlEngine engine;
  ViewsModule::addTo(engine);
  QQuickWindow window;
  window.resize(600, 800);
  window.show();
  QString small = QStringLiteral("# Plan\n1. **Read** the parser\n2. Make it `linear`\n");
  const QString large = QStringLiteral("# Plan\n") + unmatchedStars(48 * 1024);
  for (auto _ : state) {
    openMs(engine, window, QStringLiteral("warm-up"));
    double smallCpuMs = 0;
    double largeCpuMs = 0;
    const double smallMs = openMs(engine, window, small, &smallCpuMs);
    const double largeFirstMs = openMs(engine, window, large, &largeCpuMs);
    const double largeAgainMs = openMs(engine, window, large);
    state.counters["small_ms"] = smallMs;
    state.counters["large_first_ms"] = largeFirstMs;
    state.counters["large_again_ms"] = largeAgainMs;
    state.counters["extra_frames"] = (largeFirstMs - smallMs) / (1000.0 / 60.0);
    state.counters["extra_frames_cpu"] = (largeCpuMs - smallCpuMs) / (1000.0 / 60.0);
  }
}
BENCHMARK(PlanViewOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
