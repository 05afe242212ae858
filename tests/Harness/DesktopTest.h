#pragma once

// The fixture of the tests that drive the real application as a user does: a private X server
// (XvfbBench), a window of one colour over the whole screen below the application, a settings
// file of the test's own, and waits on the screen's pixels. Layout of the 1440 × 900 screen
// with the 200-point notch the settings ask for: the closed island lies within y 0…30 around
// x 720 (at rest x 620…820); opened, within x 380…1060 from the top down to y 260.
//
// Everything it starts ends with the fixture. Waits are generous (kWait) and poll the screen,
// so they hold on a loaded machine. Tests skip when Xvfb is not installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Harness/EventLoopWait.h"
#include "Harness/PrivateBus.h"
#include "Harness/TempDir.h"
#include "Harness/ViewGrab.h"
#include "Harness/XvfbBench.h"

class DesktopTest : public ::testing::Test {
 public:
  static constexpr int kWait = 60000;
  static inline const QColor kBelow{40, 160, 90};
  static inline const QColor kIsland{Qt::black};

 protected:

  // How the application is started; the defaults suit a test of the island.
  struct Launch {
    // Lines added to the [General] group of the settings file.
    QByteArray settings;
    // Whether the closed island opens when the pointer rests on it.
    bool openOnHover = false;
    // Added to the application's environment (XDG_CONFIG_HOME points at `config`).
    QProcessEnvironment environment;
    // The colour of the window below the application; none when invalid (the test brings
    // a window of its own).
    QColor below = kBelow;
    // Waits until the closed island is drawn over the window below.
    bool waitForIsland = true;
  };

  explicit DesktopTest(XvfbBench::Options options = {.compositor = true}) : bench(options) {}

  // Covers the screen, writes the settings, starts the application and waits for its island.
  // Fails (or skips without Xvfb) through gtest; callers in SetUp need not check.
  void startApplication(const Launch& launch) {
    XVFB_BENCH_OR_SKIP(bench);
    if (launch.below.isValid()) {
      below = std::make_unique<BenchWindow>(bench, QRect(QPoint(0, 0), bench.screenSize()),
                                            launch.below);
      ASSERT_TRUE(below->isValid());
      below->sync();
    }
    config.write("Tamberlyn/Tamberlyn.conf",
                 ("[General]\nopenOnHover=" + QByteArray(launch.openOnHover ? "true" : "false") +
                  "\nfakeNotchWidth=200\nislandStyle=black\ndidCompleteOnboarding=true\n" +
                  launch.settings)
                     .toStdString());
    QProcessEnvironment extra = launch.environment;
    extra.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
    ASSERT_TRUE(bench.startApplication({}, extra)) << bench.error().toStdString();
    if (!launch.waitForIsland) return;
    const QColor around = launch.below.isValid() ? launch.below : kBelow;
    ASSERT_TRUE(waitForScreen({{{720, 10}, kIsland}, {{720, 300}, around}}))
        << bench.applicationOutput().toStdString();
    waitForAgentSocket(extra);
  }
  void startApplication() { startApplication(Launch{}); }

  // Starts the application a second time, with `extra` added to its environment: it hands over
  // to the running one, which brings its settings window forward. True when the second copy
  // ended by itself with status 0.
  bool startSecondCopy(const QProcessEnvironment& extra) const {
    QProcess second;
    QProcessEnvironment environment = bench.environment();
    for (const QString& key : extra.keys()) environment.insert(key, extra.value(key));
    environment.insert("TAMBERLYN_SUPPORT_DIR", bench.applicationSupportDir());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    second.setProcessEnvironment(environment);
    second.start(qEnvironmentVariable("TAMBERLYN_APP"), {});
    return second.waitForFinished(30000) && second.exitCode() == 0;
  }

  // The agents' socket opens once the island has drawn its first frame: a caller that does not
  // wait for the island waits for this before it sends an event.
  void waitForAgentSocket(const QProcessEnvironment& extra = {}) {
    const QString socket =
        extra.value(QStringLiteral("TAMBERLYN_SUPPORT_DIR"), bench.applicationSupportDir()) +
        QStringLiteral("/zizodu.sock");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, kWait))
        << bench.applicationOutput().toStdString();
  }

  // Starts the bridge as Claude Code's hooks run it, hands it `event` and closes its input;
  // null when it did not start.
  std::unique_ptr<QProcess> startBridge(const QByteArray& event) const {
    auto bridge = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TAMBERLYN_SUPPORT_DIR", bench.applicationSupportDir());
    bridge->setProcessEnvironment(environment);
    bridge->start(qEnvironmentVariable("TAMBERLYN_BRIDGE"), {"--agent", "claude"});
    if (!bridge->waitForStarted(10000)) return nullptr;
    bridge->write(event);
    bridge->closeWriteChannel();
    return bridge;
  }
  // The same for an event that asks no answer: waits for the bridge to end, and says whether
  // it ended by itself with exit code 0.
  bool sendThroughBridge(const QByteArray& event) const {
    const auto bridge = startBridge(event);
    return bridge && bridge->waitForFinished(kWait) &&
           bridge->exitStatus() == QProcess::NormalExit && bridge->exitCode() == 0;
  }

  // Both buses of the application on `bus`.
  static QProcessEnvironment busEnvironment(const PrivateBus& bus) {
    QProcessEnvironment environment;
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    return environment;
  }

  // Waits until every point shows its colour.
  bool waitForScreen(const std::vector<std::pair<QPoint, QColor>>& expected, int ms = kWait) {
    return bench.waitForPixels(expected, ms);
  }

  // Waits until some pixel near `point` is at least this light: a button's face is drawn
  // there (its label may cover the point itself).
  bool waitForLightAt(QPoint point, int lightness) {
    return waitUntil(
        [&] {
          const QImage around = bench.grabArea(QRect(point - QPoint(4, 4), QSize(9, 9)));
          if (around.isNull()) return false;
          for (int y = 0; y < around.height(); ++y) {
            for (int x = 0; x < around.width(); ++x) {
              if (around.pixelColor(x, y).lightness() >= lightness) return true;
            }
          }
          return false;
        },
        kWait);
  }

  // Waits until `area` of the screen shows the same in two grabs 300 ms apart: a flick has
  // come to rest (a press on a list still moving only stops it, and reaches no row).
  bool waitForStill(const QRect& area, int ms = kWait) { return bench.waitForStill(area, ms); }

  // Waits until a button's face is drawn near `point` (waitForLightAt) and the button has come
  // to rest: while the island opens its card still moves, and a click may land beside it.
  bool waitForButtonAt(QPoint point, int lightness) {
    return waitForLightAt(point, lightness) &&
           waitForStill(QRect(point - QPoint(50, 20), QSize(100, 40)));
  }

  // The colour at `point` of the screen now; invalid when the screen cannot be read.
  QColor pixel(QPoint point) const {
    const std::vector<QColor> colours = bench.pixelsAt({point});
    return colours.empty() ? QColor() : colours.front();
  }
  // Pixels of `colour` in `area` of the screen now.
  int count(const QRect& area, const QColor& colour, int tolerance = 40) const {
    const QImage part = bench.grabArea(area);
    return part.isNull() ? 0 : ImageCheck::countOf(part, colour, tolerance);
  }
  // Where `colour` is in `area`, in screen coordinates; empty when it is not there.
  QRect find(const QRect& area, const QColor& colour, int tolerance = 40) const {
    const QImage part = bench.grabArea(area);
    if (part.isNull()) return {};
    const QRect bounds = ImageCheck::boundsOf(part, colour, tolerance);
    return bounds.isNull() ? QRect() : bounds.translated(area.topLeft());
  }

  // How the application ended after a signal. When the orderly way takes too long, as it may
  // on a busy machine, its own deadline (the last guard of quitting, which says so when it
  // fires) ends it: either way it ended by itself, which is what a case judges. How long
  // quitting takes is measured by `make bench`; `ms` is for the record.
  struct Quitting {
    bool ended = false;  // by itself, with status 0, within the wait (20 s)
    bool byDeadline = false;
    qint64 ms = -1;
  };

  // Sends `signalNumber` (SIGTERM) to the application and waits for it to end.
  Quitting quitBySignal(int signalNumber = SIGTERM) {
    QElapsedTimer timer;
    timer.start();
    if (!bench.signalApplication(signalNumber)) return {};
    return waitForQuit(timer);
  }
  // Waits for the application to end after the user or a signal asked it to quit at `asked`;
  // records what it took as the case's properties.
  Quitting waitForQuit(const QElapsedTimer& asked) {
    Quitting quitting;
    if (!waitUntil([&] { return !bench.isApplicationRunning(); }, 20000)) return quitting;
    quitting.ms = asked.elapsed();
    quitting.ended = bench.applicationExitCode() == 0;
    quitting.byDeadline = bench.applicationOutput().contains("waited too long");
    ::testing::Test::RecordProperty("quitMs", int(quitting.ms));
    ::testing::Test::RecordProperty("quitByDeadline", quitting.byDeadline ? 1 : 0);
    return quitting;
  }

  // TAMBERLYN_KEEP_GRABS=<folder> keeps the screen at a failure as <folder>/<name>.png; gives
  // the application's output for the failure's message.
  std::string keep(const QString& name) const {
    const QString folder = qEnvironmentVariable("TAMBERLYN_KEEP_GRABS");
    if (!folder.isEmpty()) bench.grabScreen().save(folder + "/" + name + ".png");
    return bench.applicationOutput().toStdString();
  }

  XvfbBench bench;
  std::unique_ptr<BenchWindow> below;
  TempDir config;
};
