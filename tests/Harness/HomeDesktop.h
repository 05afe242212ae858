#pragma once

// The real application (DesktopTest) with a session bus of the test's own and a recording
// `xdg-open` first on its PATH, for tests that drive the open island's Home tab: its widgets
// lie in the open island's right part.
#include <QFile>

#include "Harness/DesktopTest.h"

class HomeDesktop : public DesktopTest {
 protected:
  static inline const QRect kClosedArea{480, 0, 480, 30};
  static inline const QRect kOpenArea{380, 30, 680, 230};
  static inline const QRect kWidgetArea{790, 30, 270, 150};

  // Starts the application with `settings` added to the [General] group of its settings file,
  // `bus` as its session bus and `environment` added to its environment, and waits until the
  // closed island is drawn.
  void startApplication(const PrivateBus& bus, const QByteArray& settings = {},
                        const QProcessEnvironment& environment = {}) {
    tools.writeProgram("xdg-open", "printf '%s\\n' \"$@\" >> " + tools.file("opened") + "\n");
    QProcessEnvironment extra = busEnvironment(bus);
    for (const QString& name : environment.keys()) extra.insert(name, environment.value(name));
    extra.insert("PATH", QString::fromStdString(tools.path()) + ":" + qEnvironmentVariable("PATH"));
    DesktopTest::startApplication({.settings = settings, .environment = extra});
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

  // What the recording xdg-open was asked to open, one address per line.
  QString opened() const {
    QFile file(QString::fromStdString(tools.file("opened")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  std::string keep(const char* name) const {
    return DesktopTest::keep(QString("home-desktop-") + name);
  }

  TempDir tools;
};
