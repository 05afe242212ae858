// The real application's status icon on a private X server, with a StatusNotifier tray on a
// private session bus that starts after the application, as it may at login; and with a
// watcher that never answers some calls, or answers all of them late.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <signal.h>

#include "App/TrayWatcher.h"
#include "Harness/HomeDesktop.h"
#include "Harness/ServingProbe.h"

namespace {

class TrayDesktop : public HomeDesktop {};

// Pixels of `icon`, drawn on `panel`, that stand out from it.
int standingOut(const QImage& icon, const QColor& panel) {
  QImage shown(icon.size(), QImage::Format_RGB32);
  shown.fill(panel);
  QPainter(&shown).drawImage(0, 0, icon);
  int count = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if (std::abs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) > 90) ++count;
    }
  }
  return count;
}

TEST_F(TrayDesktop, ATrayThatComesLaterGetsTheIconAndAClickOpensTheMenu) {
  PrivateBus bus;
  MOCK_OR_SKIP(bus);
  startApplication(bus);
  if (HasFatalFailure()) return;
  // The tray arrives well after the application has looked for one.
  QTest::qWait(3000);
  TrayWatcher tray(bus);
  ASSERT_TRUE(tray.start());
  QString item;
  ASSERT_TRUE(waitUntil(
      [&] {
        item = tray.registeredItem();
        return !item.isEmpty();
      },
      kWait))
      << keep("tray-late");

  // The glyph stands out on a light panel and on a dark one.
  const QImage icon = tray.iconPixmap(item);
  ASSERT_FALSE(icon.isNull());
  const int area = icon.width() * icon.height();
  EXPECT_GT(standingOut(icon, QColor(240, 240, 240)), area / 20);
  EXPECT_GT(standingOut(icon, QColor(30, 30, 30)), area / 20);

  // A left click opens the menu where the pointer is.
  ASSERT_TRUE(bench.movePointer({900, 500}));
  const size_t windowsBefore = bench.windows("[Tt]amberlyn").size();
  ASSERT_TRUE(tray.activate(item, 900, 500));
  uint32_t menu = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (uint32_t window : bench.windows("[Tt]amberlyn")) {
          const QRect frame = bench.windowGeometry(window);
          if (frame.height() > 100 && frame.contains(QPoint(905, 505))) menu = window;
        }
        return menu != 0;
      },
      kWait))
      << windowsBefore << " windows before; " << keep("tray-menu");
}

// Watchers that misbehave (hostile_tray_watcher.py): making a tray icon has Qt wait for the
// watcher's answers on the main thread, so they are asked first without waiting, and only a
// watcher that answers quickly gets an icon. Before, the main thread was held 25 s by the
// first, and about 12 s in all by the second.
struct HostileWatcher {
  const char* label;
  QStringList arguments;
};

class HostileTrayDesktop : public HomeDesktop, public ::testing::WithParamInterface<HostileWatcher> {
};

TEST_P(HostileTrayDesktop, KeepsTheSocketAnsweringAndQuits) {
  PrivateBus bus;
  PRIVATE_BUS_OR_SKIP(bus);
  const QString sources = qEnvironmentVariable("TAMBERLYN_TEST_SOURCES");
  ASSERT_FALSE(sources.isEmpty()) << "run through ctest, which sets TAMBERLYN_TEST_SOURCES";
  ASSERT_TRUE(bus.startProgram("/usr/bin/python3",
                               QStringList{sources + "/App/hostile_tray_watcher.py"} +
                                   GetParam().arguments,
                               "org.kde.StatusNotifierWatcher"))
      << bus.error().toStdString();
  startApplication(bus);
  if (HasFatalFailure()) return;

  // Long enough for the first question to the watcher and the next one.
  ServingProbe probe((bench.applicationSupportDir() + "/zizodu.sock").toStdString());
  QTest::qWait(7000);
  probe.stop();
  EXPECT_TRUE(probe.answeredAll());
  RecordProperty("probe", probe.summary());
  // What keeps the main thread free: the watcher was judged slow, so no icon asks it anything.
  EXPECT_TRUE(waitUntil(
      [&] { return bench.applicationOutput().contains("watcher answers slowly or not at all"); },
      kWait))
      << bench.applicationOutput().toStdString();
  EXPECT_TRUE(quitBySignal().ended) << bench.applicationOutput().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Watchers, HostileTrayDesktop,
    ::testing::Values(HostileWatcher{"NeverIntrospects", {"--never-introspect"}},
                      HostileWatcher{"AnswersThreeSecondsLate", {"--delay-ms", "3000"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
