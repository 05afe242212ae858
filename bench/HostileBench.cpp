// Hostile inputs that once held the main thread, measured where they are handled.
//
// - HugePlanOpen: a plan of 100,000 empty headings, one of a list nested 1,000 levels, and one
//   of 20 MB of numbered steps (of which the view shows the first 16 KB), from making the
//   plan's view, as high as the plan card's box, to its first frame (`first_ms`), then the
//   longest time between two frames while it is scrolled a box further at every frame for two
//   seconds (`longest_frame_ms`), the resident memory it added (`added_mb`) and the process's
//   resident memory then (`rss_mb`).
// - HugePlanRead: the payload of a plan of 20 MB read as the application reads it, off the main
//   thread (`read_ms`), what the read payload holds (`kept_kb`), and for comparison the same
//   text parsed whole, as every payload was on the main thread before (`parse_ms`); and the
//   socket's request line that carries it decoded (`line_ms`).
// - PromptsWithLargeSettings: 300 prompts counted with a 3.6 MB settings file: the main
//   thread's time for all of them (`main_ms`), the time to write what is left at quit
//   (`flush_ms`), and for comparison the time of one rewrite of the file, which each prompt
//   cost when every prompt wrote through a QSettings of its own (`rewrite_one_ms`).
// - StackingWithManyWindows: with TAMBERLYN_BENCH_DISPLAY naming an X display (a private Xvfb
//   started by hand), one look of the stacking guard at 3,000 full-screen unmanaged windows
//   above the window it guards (`look_ms`), and one raise of that window (`raise_ms`).
// - CoverageWithManyWindows: on the same display, the longest turn of the event loop while
//   the coverage watcher first looks at 3,000 full-screen windows above its window
//   (`longest_turn_ms`), and whether it found the window covered (`covered`).
// Numbers are printed, never asserted.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Agents/Sessions/AgentActivity.h"
#include "Agents/Sessions/HookPayload.h"
#include "Platform/StackingGuard.h"
#include "Platform/WindowCoverage.h"
#include "Platform/XcbConnection.h"
#include "Preferences/SettingsWriter.h"
#include "Shared/ZizoduProtocol.h"
#include "ViewsModule.h"

namespace {

double residentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : -1;
}

QString repeated(const QString& piece, int times) {
  QString text;
  text.reserve(piece.size() * times);
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

QString nestedList(int levels) {
  QString text;
  for (int level = 0; level < levels; ++level) {
    text += QString(2 * level, QLatin1Char(' ')) + QStringLiteral("- step\n");
  }
  return text;
}

// A plan as agents write them: numbered steps with code and bold in them, under headings.
QString stepsPlan(qsizetype length) {
  QString text = QStringLiteral("# Plan\n\n");
  for (int step = 1; text.size() < length; ++step) {
    if (step % 50 == 1) text += QStringLiteral("\n## Part %1\n\n").arg(step / 50 + 1);
    text += QStringLiteral("%1. Change `module_%1.cpp` so that **every** caller checks the result, "
                           "then run the tests again\n").arg(step);
  }
  return text;
}

void HugePlanOpen(benchmark::State& state) {
  QQmlEngine engine;
  ViewsModule::addTo(engine);
  QQuickWindow window;
  window.resize(600, 800);
  window.show();
  const QString plan = state.range(0) == 0   ? repeated(QStringLiteral("#\n"), 100'000)
                       : state.range(0) == 1 ? nestedList(1000)
                                             : stepsPlan(20'000'000);
  // The application has its fonts loaded long before a plan is shown: a small plan drawn
  // first takes the font database's one-time start out of the figures.
  {
    QQmlComponent warm(&engine);
    warm.setData("import QtQuick\nimport Tamberlyn\nMarkdownView { width: 560; height: 220; "
                 "markdown: \"# Plan\\n- **one**\\n\\ntext\" }",
                 QUrl(QStringLiteral("qrc:/HostileBenchWarm.qml")));
    std::unique_ptr<QObject> made(warm.create());
    if (auto* item = qobject_cast<QQuickItem*>(made.get())) item->setParentItem(window.contentItem());
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
  }
  for (auto _ : state) {
    const double before = residentMb();
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Tamberlyn\nMarkdownView { width: 560; height: 220 }",
        QUrl(QStringLiteral("qrc:/HostileBench.qml")));
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("markdown"), plan}}));
    auto* view = qobject_cast<QQuickItem*>(object.get());
    if (!view) {
      state.SkipWithError("the view was not made");
      return;
    }
    view->setParentItem(window.contentItem());
    qint64 first = -1;
    qint64 last = 0;
    qint64 longest = 0;
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
      const qint64 now = timer.elapsed();
      if (first < 0) first = now;
      else longest = std::max(longest, now - last);
      last = now;
      // On to the next box of the plan, as far as it goes.
      const qreal end = view->property("contentHeight").toReal() - view->height();
      const qreal y = view->property("contentY").toReal();
      if (y < end) view->setProperty("contentY", std::min(end, y + view->height()));
    });
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    state.counters["first_ms"] = double(first);
    state.counters["longest_frame_ms"] = double(longest);
    state.counters["added_mb"] = residentMb() - before;
    state.counters["rss_mb"] = residentMb();
  }
}
BENCHMARK(HugePlanOpen)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

void HugePlanRead(benchmark::State& state) {
  std::string plan;
  for (int step = 1; plan.size() < 20'000'000; ++step) {
    plan += std::to_string(step) + ". Change `module_" + std::to_string(step) +
            ".cpp` so that **every** caller checks the result\n";
  }
  const std::string payload = nlohmann::json{{"hook_event_name", "PermissionRequest"},
                                             {"session_id", "plan"},
                                             {"tool_name", "ExitPlanMode"},
                                             {"tool_input", {{"plan", plan}}}}
                                  .dump();
  ZizoduRequest request;
  request.payload = payload;
  request.expectsReply = true;
  const std::string line = ZizoduProtocol::encode(request);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const nlohmann::json read = HookPayload::read(payload);
    state.counters["read_ms"] = double(timer.nsecsElapsed()) / 1e6;
    state.counters["kept_kb"] = double(read.dump().size()) / 1024;
    timer.restart();
    benchmark::DoNotOptimize(nlohmann::json::parse(payload));
    state.counters["parse_ms"] = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    benchmark::DoNotOptimize(ZizoduProtocol::decodeRequest(line));
    state.counters["line_ms"] = double(timer.nsecsElapsed()) / 1e6;
  }
}
BENCHMARK(HugePlanRead)->Iterations(3)->Unit(benchmark::kMillisecond);

void PromptsWithLargeSettings(benchmark::State& state) {
  QTemporaryDir dir;
  QCoreApplication::setOrganizationName(QStringLiteral("Tamberlyn"));
  QCoreApplication::setApplicationName(QStringLiteral("Tamberlyn"));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
  {
    QFile file(dir.path() + QStringLiteral("/Tamberlyn/Tamberlyn.conf"));
    QDir().mkpath(dir.path() + QStringLiteral("/Tamberlyn"));
    file.open(QIODevice::WriteOnly);
    file.write("[filler]\n");
    for (int i = 0; file.size() < 3600 * 1024; ++i) {
      file.write("key" + QByteArray::number(i) + "=" + QByteArray(200, 'x') + "\n");
    }
  }
  const QDateTime now = QDateTime::currentDateTime();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 300; ++i) AgentActivity::recordPrompt(AgentKind::claude, now);
    state.counters["main_ms"] = double(timer.elapsed());
    timer.restart();
    SettingsWriter::shared().flush();
    state.counters["flush_ms"] = double(timer.elapsed());
    timer.restart();
    for (int i = 0; i < 10; ++i) QSettings().setValue(QStringLiteral("rewritten"), i);
    state.counters["rewrite_one_ms"] = double(timer.elapsed()) / 10;
  }
}
BENCHMARK(PromptsWithLargeSettings)->Iterations(1)->Unit(benchmark::kMillisecond);

// The display, once it takes connections again: the server may still be freeing the windows
// of the benchmark before.
std::unique_ptr<XcbConnection> openDisplay(const QByteArray& display) {
  QElapsedTimer waited;
  waited.start();
  while (true) {
    auto connection = std::make_unique<XcbConnection>(display);
    if (connection->isOpen()) return connection;
    if (waited.elapsed() > 5000) return nullptr;
    QThread::msleep(50);
  }
}

// A 200 × 30 unmanaged window under 3,000 full-screen ones, on the display the benchmark
// names; the connection keeps them mapped. No connection, and the benchmark skipped, when
// there is no display.
struct WindowPile {
  std::unique_ptr<XcbConnection> connection;
  xcb_window_t bottom = 0;
};

WindowPile pileWindows(benchmark::State& state, const QByteArray& display) {
  if (display.isEmpty()) {
    state.SkipWithError("TAMBERLYN_BENCH_DISPLAY names no X display");
    return {};
  }
  WindowPile pile{openDisplay(display)};
  if (!pile.connection) {
    state.SkipWithError("the display cannot be opened");
    return {};
  }
  XcbConnection& x = *pile.connection;
  xcb_connection_t* c = x.get();
  const auto makeWindow = [&](int width, int height) {
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {0x202020, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    return window;
  };
  pile.bottom = makeWindow(200, 30);
  for (int i = 0; i < 3000; ++i) makeWindow(1440, 900);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return pile;
}

void CoverageWithManyWindows(benchmark::State& state) {
  const QByteArray display = qgetenv("TAMBERLYN_BENCH_DISPLAY");
  const WindowPile pile = pileWindows(state, display);
  if (!pile.connection) return;
  const xcb_window_t watched = pile.bottom;
  for (auto _ : state) {
    WindowCoverage coverage(display, watched, nullptr);
    // A turn of the event loop each millisecond; the longest gap between two is the longest
    // the loop was held, the coverage's look included.
    QElapsedTimer since;
    since.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = since.nsecsElapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    tick.start();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    state.counters["longest_turn_ms"] = double(longest) / 1e6;
    state.counters["covered"] = coverage.isCovered() ? 1 : 0;
  }
}
BENCHMARK(CoverageWithManyWindows)->Iterations(3)->Unit(benchmark::kMillisecond);

void StackingWithManyWindows(benchmark::State& state) {
  const QByteArray display = qgetenv("TAMBERLYN_BENCH_DISPLAY");
  const WindowPile pile = pileWindows(state, display);
  if (!pile.connection) return;
  const xcb_window_t guarded = pile.bottom;
  StackingGuard guard(display, guarded, nullptr);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(guard.isBelowLocker());
    state.counters["look_ms"] = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    guard.raise();
    state.counters["raise_ms"] = double(timer.nsecsElapsed()) / 1e6;
  }
}
BENCHMARK(StackingWithManyWindows)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
