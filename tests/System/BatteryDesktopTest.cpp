// The real application on a private X server with a mocked UPower on a private system bus:
// the battery's events reach the island.
#include <gtest/gtest.h>

#include <QDBusObjectPath>

#include "Design/StatusColors.h"
#include "Harness/DesktopTest.h"
#include "SystemBusFixture.h"

using namespace SystemBus;

namespace {

// Blue below: the messages' green must not be found in the window below.
const QColor kBlueBelow(40, 60, 160);

// Pixels of `colour` in the band where the closed island and its message wings are drawn.
int islandPixels(const QImage& screen, const QColor& colour) {
  if (screen.isNull()) return 0;
  return ImageCheck::countOf(screen.copy(QRect(420, 0, 600, 40)), colour, 50);
}

class BatteryDesktop : public DesktopTest {
 protected:
  BatteryDesktop() : DesktopTest({.compositor = false}) {}
};

TEST_F(BatteryDesktop, ThePlugAndALowBatteryShowOnTheIsland) {
  if (!XvfbBench::isXvfbInstalled()) GTEST_SKIP() << "Xvfb is missing";
  PrivateBus system;
  MOCK_OR_SKIP(system);
  ASSERT_TRUE(system.startMock("upower", "org.freedesktop.UPower")) << system.error().toStdString();
  const auto setup = system.connection("setup");
  ASSERT_TRUE(ok(call(setup, "org.freedesktop.UPower", "/org/freedesktop/UPower", kMock,
                      "SetupDisplayDevice",
                      {uint(2), uint(2), 21.0, 21.0, 100.0, 10.0, qlonglong(3600), qlonglong(0),
                       true, QString(), uint(1)})));
  auto set = [&](const QVariantMap& properties) {
    return ok(call(
        setup, "org.freedesktop.UPower", "/org/freedesktop/UPower", kMock, "SetDeviceProperties",
        {QVariant::fromValue(QDBusObjectPath("/org/freedesktop/UPower/devices/DisplayDevice")),
         properties}));
  };

  QProcessEnvironment extra;
  extra.insert("DBUS_SYSTEM_BUS_ADDRESS", system.address());
  ASSERT_NO_FATAL_FAILURE(startApplication({.environment = extra, .below = kBlueBelow}));

  // Plugging in shows the charging message in green. The application may still be starting
  // its monitor: unplug and plug again until the message shows. The application reads the
  // battery once per burst of changes, so an unplug followed at once by a plug may read as no
  // change: each unplug waits until the island shows its message (wider than at rest).
  const QRect band(420, 0, 600, 40);
  const int restingBlack = count(band, Qt::black);
  bool charging = false;
  for (int attempt = 0; attempt < 20 && !charging; ++attempt) {
    ASSERT_TRUE(set({{"State", uint(1)}}));
    charging = waitUntil(
        [&] { return islandPixels(bench.grabScreen(), StatusColors::green()) > 5; }, 3000);
    if (!charging) {
      ASSERT_TRUE(set({{"State", uint(2)}}));
      waitUntil([&] { return count(band, Qt::black) > restingBlack + 100; }, 3000);
    }
  }
  ASSERT_TRUE(charging) << bench.applicationOutput().toStdString();
  EXPECT_EQ(islandPixels(bench.grabScreen(), StatusColors::red()), 0);

  // Unplugged below 20 %: the low-battery message with its red level.
  ASSERT_TRUE(set({{"State", uint(2)}, {"Percentage", 14.0}}));
  EXPECT_TRUE(
      waitUntil([&] { return islandPixels(bench.grabScreen(), StatusColors::red()) > 5; }, kWait))
      << bench.applicationOutput().toStdString();
  EXPECT_TRUE(bench.isApplicationRunning());
}

}  // namespace
