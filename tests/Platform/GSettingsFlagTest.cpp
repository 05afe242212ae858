// One boolean of GNOME's settings store, read live, on a settings store of the test's own (in
// memory: nothing of the machine's is read or written).
#include <gtest/gtest.h>

#include "Harness/EventLoopWait.h"
#include "Platform/GSettingsFlag.h"

namespace {

TEST(GSettingsFlag, ReadsWritesAndHearsOfChangesOfAnInstalledKey) {
  qputenv("GSETTINGS_BACKEND", "memory");
  EXPECT_EQ(GSettingsFlag::find("org.example.not-installed", "flag"), nullptr);
  auto flag = GSettingsFlag::find("org.gnome.mutter.wayland", "xwayland-allow-grabs");
  if (!flag) GTEST_SKIP() << "mutter's settings are not installed";
  EXPECT_EQ(GSettingsFlag::find("org.gnome.mutter.wayland", "no-such-key"), nullptr);
  EXPECT_EQ(GSettingsFlag::find("org.gnome.mutter.wayland", "xwayland-grab-access-rules"),
            nullptr)
      << "a key of another type";

  EXPECT_FALSE(flag->value());
  // Another reader of the same key, as the compositor is, hears of the change.
  auto other = GSettingsFlag::find("org.gnome.mutter.wayland", "xwayland-allow-grabs");
  int heard = 0;
  other->onChanged = [&] { ++heard; };
  ASSERT_TRUE(flag->setValue(true));
  EXPECT_TRUE(waitUntil([&] { return heard > 0; }, 10000));
  EXPECT_TRUE(other->value());
  ASSERT_TRUE(flag->setValue(false));
  EXPECT_TRUE(waitUntil([&] { return !other->value(); }, 10000));
}

}  // namespace
