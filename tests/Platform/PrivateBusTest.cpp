#include <gtest/gtest.h>

#include <QDBusInterface>
#include <QDBusReply>

#include "Harness/PrivateBus.h"

// The bus the D-Bus tests stand on: a mocked system service answers on it, and nothing of it
// is visible on a second private bus.
TEST(PrivateBus, MockedServiceAnswersOnlyOnItsOwnBus) {
  PrivateBus bus;
  PRIVATE_BUS_OR_SKIP(bus);
  if (!PrivateBus::isMockInstalled()) GTEST_SKIP() << "python3-dbusmock is not installed";
  ASSERT_TRUE(bus.startMock("upower", "org.freedesktop.UPower")) << bus.error().toStdString();

  QDBusInterface upower("org.freedesktop.UPower", "/org/freedesktop/UPower",
                        "org.freedesktop.UPower", bus.connection("test"));
  QDBusReply<QString> version = upower.call("GetCriticalAction");
  EXPECT_TRUE(version.isValid()) << version.error().message().toStdString();

  PrivateBus other;
  ASSERT_TRUE(other.isRunning());
  EXPECT_NE(other.address(), bus.address());
  EXPECT_FALSE(other.waitForName("org.freedesktop.UPower", 200));
}
