// The desktop readings of the permission rows: BlueZ on the bus, and the GitHub tool's
// sign-in, both learnt without blocking.
#include <gtest/gtest.h>

#include "Onboarding/SetupSources.h"
#include "Harness/EventLoopWait.h"
#include "Harness/PrivateBus.h"
#include "Harness/TempDir.h"

namespace {

TEST(BluezPresence, FollowsTheServiceOnTheBus) {
  PrivateBus bus;
  PRIVATE_BUS_OR_SKIP(bus);
  if (!PrivateBus::isMockInstalled()) GTEST_SKIP() << "python3-dbusmock is not installed";
  BluezPresence presence(bus.connection("bluez-presence"));
  ASSERT_TRUE(waitUntil([&] { return presence.isPresent().has_value(); }, 30000));
  EXPECT_FALSE(*presence.isPresent());

  ASSERT_TRUE(bus.startPlainMock("org.bluez", "/", "org.freedesktop.DBus.ObjectManager", true))
      << bus.error().toStdString();
  EXPECT_TRUE(waitUntil([&] { return presence.isPresent() == true; }, 30000));
  presence.check();
  EXPECT_TRUE(waitUntil([&] { return presence.isPresent() == true; }, 30000));
}

TEST(BluezPresence, CountsAnUnconnectedBusAsMissing) {
  BluezPresence presence(QDBusConnection(QStringLiteral("nothing-here")));
  EXPECT_EQ(presence.isPresent(), false);
}

TEST(GhCliStatus, ReadsTheSignInFromTheTool) {
  TempDir dir;
  struct Case {
    const char* body;
    GitHubState expected;
  };
  const std::vector<Case> cases = {
      {"[ \"$1 $2\" = \"auth status\" ] && exit 0\nexit 3\n", GitHubState::ready},
      {"echo 'You are not logged into any GitHub hosts.' >&2\nexit 1\n", GitHubState::signedOut},
      {"kill -9 $$\n", GitHubState::failed},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string program = dir.writeProgram("gh" + std::to_string(n++), c.body);
    GhCliStatus status(QString::fromStdString(program));
    EXPECT_EQ(status.state(), GitHubState::loading);
    status.check();
    status.check();  // one run at a time
    EXPECT_TRUE(waitUntil([&] { return status.state() != GitHubState::loading; }, 30000));
    EXPECT_EQ(status.state(), c.expected);
  }
  GhCliStatus missing(QStringLiteral("tamberlyn-no-such-gh"));
  missing.check();
  EXPECT_EQ(missing.state(), GitHubState::ghMissing);
}

}  // namespace
