// The desktop readings of the permission rows: BlueZ on the bus, learnt without blocking.
#include <gtest/gtest.h>

#include "Onboarding/SetupSources.h"
#include "Harness/EventLoopWait.h"
#include "Harness/PrivateBus.h"

namespace {

TEST(BluezPresence, FollowsTheServiceOnTheBus) {
  PrivateBus bus;
  PRIVATE_BUS_OR_SKIP(bus);
  if (!PrivateBus::isMockInstalled()) GTEST_SKIP() << "python3-dbusmock is not installed";
  BluezPresence presence(bus.connection("bluez-presence"));
  // The reading is an empty optional until the bus has answered, so it must be waited for before
  // the next line dereferences it.
  ASSERT_TRUE(waitUntil([&] { return presence.isPresent().has_value(); }, 30000));
  EXPECT_FALSE(*presence.isPresent());

  ASSERT_TRUE(bus.startPlainMock("org.bluez", "/", "org.freedesktop.DBus.ObjectManager", true))
      << bus.error().toStdString();
  EXPECT_TRUE(waitUntil([&] { return presence.isPresent() == true; }, 30000));
  // Asking again while the service runs must still end in true.
  presence.check();
  EXPECT_TRUE(waitUntil([&] { return presence.isPresent() == true; }, 30000));
}

TEST(BluezPresence, CountsAnUnconnectedBusAsMissing) {
  BluezPresence presence(QDBusConnection(QStringLiteral("nothing-here")));
  // No wait here: the answer must be false at once, and an empty optional would not compare equal
  // to false.
  EXPECT_EQ(presence.isPresent(), false);
}

}  // namespace
