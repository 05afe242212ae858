#pragma once

// The real application on a private X server with a compositor, over a green window, with a
// session bus of the test's own and a recording `xdg-open` first on its PATH, for tests that
// drive the open island's Home tab. Layout of the 1440 × 900 screen with a 200-point notch:
// the closed island's wings lie within y 0…30 around x 720; the open island within x
// 380…1060, y 30…260, with the Home tab's widgets in its right part.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcessEnvironment>

#include "Harness/EventLoopWait.h"
#include "Harness/PrivateBus.h"
#include "Harness/TempDir.h"
#include "Harness/ViewGrab.h"
#include "Harness/XvfbBench.h"

class HomeDesktop : public ::testing::Test {
 protected:
  static constexpr int kWait = 60000;
  static inline const QColor kBelow{40, 160, 90};
  static inline const QRect kClosedArea{480, 0, 480, 30};
  static inline const QRect kOpenArea{380, 30, 680, 230};
  static inline const QRect kWidgetArea{790, 30, 270, 150};

  HomeDesktop() : bench({.screenSize = {1440, 900}, .compositor = true}) {}

  // Starts the application with `settings` added to the [General] group of its settings file,
  // `bus` as its session bus, and waits until the closed island is drawn.
  void startApplication(const PrivateBus& bus, const QByteArray& settings = {}) {
    XVFB_BENCH_OR_SKIP(bench);
    below = std::make_unique<BenchWindow>(bench, QRect(0, 0, 1440, 900), kBelow);
    ASSERT_TRUE(below->isValid());
    below->sync();
    config.write("Tamberlyn/Tamberlyn.conf",
                 ("[General]\nopenOnHover=false\nfakeNotchWidth=200\nislandStyle=black\n"
                  "didCompleteOnboarding=true\n" +
                  settings)
                     .toStdString());
    tools.writeProgram("xdg-open", "printf '%s\\n' \"$@\" >> " + tools.file("opened") + "\n");
    QProcessEnvironment extra;
    extra.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    extra.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    extra.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
    extra.insert("PATH", QString::fromStdString(tools.path()) + ":" + qEnvironmentVariable("PATH"));
    ASSERT_TRUE(bench.startApplication({}, extra)) << bench.error().toStdString();
    ASSERT_TRUE(waitUntil([&] { return bench.grabScreen().pixelColor(720, 10) == Qt::black; },
                          kWait))
        << bench.applicationOutput().toStdString();
  }

  // Opens the island on its Home tab: clicks the notch, then the tab, until the tab shows.
  bool openHome() {
    const QPoint homeTab(437, 17);
    return waitUntil(
        [&] {
          if (count(QRect(700, 100, 10, 10), Qt::black) < 100) {
            bench.click({720, 10});
            return false;
          }
          if (homeShows()) return true;
          bench.click(homeTab);
          return false;
        },
        kWait);
  }

  // The Home tab's pill is the switcher's first (a lighter grey behind the house).
  bool homeShows() const {
    const QImage screen = bench.grabScreen();
    return !screen.isNull() && screen.pixelColor(427, 17).red() > 40 &&
           screen.pixelColor(461, 17).red() < 40;
  }

  // Pixels of `colour` in `area` of the screen now.
  int count(const QRect& area, const QColor& colour, int tolerance = 40) const {
    const QImage screen = bench.grabScreen();
    return screen.isNull() ? 0 : ImageCheck::countOf(screen.copy(area), colour, tolerance);
  }
  // Where `colour` is in `area`, in screen coordinates; empty when it is not there.
  QRect find(const QRect& area, const QColor& colour, int tolerance = 40) const {
    const QImage screen = bench.grabScreen();
    if (screen.isNull()) return {};
    const QRect bounds = ImageCheck::boundsOf(screen.copy(area), colour, tolerance);
    return bounds.isNull() ? QRect() : bounds.translated(area.topLeft());
  }

  // What the recording xdg-open was asked to open, one address per line.
  QString opened() const {
    QFile file(QString::fromStdString(tools.file("opened")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // TAMBERLYN_KEEP_GRABS=<folder> keeps the screen at a failure.
  std::string keep(const char* name) const {
    const QString folder = qEnvironmentVariable("TAMBERLYN_KEEP_GRABS");
    if (!folder.isEmpty()) bench.grabScreen().save(folder + "/home-desktop-" + name + ".png");
    return bench.applicationOutput().toStdString();
  }

  XvfbBench bench;
  std::unique_ptr<BenchWindow> below;
  TempDir config;
  TempDir tools;
};
