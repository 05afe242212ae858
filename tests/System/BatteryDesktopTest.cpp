// The real application on a private X server with a mocked UPower on a private system bus:
// the battery's events reach the island.
#include <gtest/gtest.h>

#include <QDBusObjectPath>

#include "Design/StatusColors.h"
#include "Support/EventLoopWait.h"
#include "Support/ViewGrab.h"
#include "Support/XvfbBench.h"
#include "SystemBusFixture.h"

using namespace SystemBus;

namespace {

const QColor kBelow(40, 60, 160);
constexpr int kWait = 60000;

// Pixels of `colour` in the band where the closed island and its message wings are drawn.
int islandPixels(const QImage& screen, const QColor& colour) {
  if (screen.isNull()) return 0;
  return ImageCheck::countOf(screen.copy(QRect(420, 0, 600, 40)), colour, 50);
}

TEST(BatteryDesktop, ThePlugAndALowBatteryShowOnTheIsland) {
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

  XvfbBench bench({.screenSize = {1440, 900}, .compositor = false});
  ASSERT_TRUE(bench.isRunning()) << bench.error().toStdString();
  BenchWindow below(bench, QRect(0, 0, 1440, 900), kBelow);
  ASSERT_TRUE(below.isValid());
  below.sync();
  TempDir config;
  config.write("Tamberlyn/Tamberlyn.conf",
               "[General]\nopenOnHover=false\nfakeNotchWidth=200\nislandStyle=black\n"
               "didCompleteOnboarding=true\n");
  QProcessEnvironment extra;
  extra.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
  extra.insert("DBUS_SYSTEM_BUS_ADDRESS", system.address());
  ASSERT_TRUE(bench.startApplication({}, extra)) << bench.error().toStdString();
  ASSERT_TRUE(waitUntil(
      [&] {
        const QImage screen = bench.grabScreen();
        return !screen.isNull() && screen.pixelColor(720, 10) == QColor(Qt::black);
      },
      kWait))
      << bench.applicationOutput().toStdString();

  // Plugging in shows the charging message in green. The application may still be starting
  // its monitor: unplug and plug again until the message shows.
  bool charging = false;
  for (int attempt = 0; attempt < 20 && !charging; ++attempt) {
    ASSERT_TRUE(set({{"State", uint(1)}}));
    charging = waitUntil(
        [&] { return islandPixels(bench.grabScreen(), StatusColors::green()) > 5; }, 3000);
    if (!charging) ASSERT_TRUE(set({{"State", uint(2)}}));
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
