/*
 * Checks how a change of application version is detected at launch, stored in the settings and
 * reported for a limited time, and how changelog addresses are built. The launch tests let
 * checkAtLaunch write the keys, while the window tests plant the same keys by hand and read them
 * back through recentUpdate. Both use a fixture with an INI file in its own temporary directory
 * and a clock that moves only when told, so neither the machine's settings nor the real time
 * decides a result. The changelog test alone works on the default settings, and clears its key
 * before and after.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <optional>

#include "Runtime/Clock.h"
#include "Harness/TempDir.h"
#include "Support/WhatsNew.h"

namespace {

struct VersionOrder {
  const char* lower;
  const char* higher;
};

// gtest finds PrintTo through the namespace of its argument, so it must stay beside VersionOrder;
// without it a failure would print raw bytes.
void PrintTo(const VersionOrder& c, std::ostream* os) { *os << c.lower << " < " << c.higher; }

class VersionCompareTest : public ::testing::TestWithParam<VersionOrder> {};

TEST_P(VersionCompareTest, OrdersNumerically) {
  const QString lower = QString::fromUtf8(GetParam().lower);
  const QString higher = QString::fromUtf8(GetParam().higher);
  // Only the sign counts, not the size. The swapped call catches a comparison that is negative for
  // both orders.
  EXPECT_LT(WhatsNew::compareVersions(lower, higher), 0);
  EXPECT_GT(WhatsNew::compareVersions(higher, lower), 0);
  EXPECT_EQ(WhatsNew::compareVersions(lower, lower), 0);
}

// Plain text order would put 1.10 before 1.9 and 1.0b10 before 1.0b2, because '1' sorts below '9'
// and '2'. The cases are named by index since gtest does not accept the dots of a version in a
// test name.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionCompareTest,
    ::testing::Values(VersionOrder{"1.9", "1.10"}, VersionOrder{"2.0", "2.0.1"},
                      VersionOrder{"1.2.9", "1.10.0"}, VersionOrder{"0.9.99", "1.0"},
                      VersionOrder{"1.0b2", "1.0b10"},
                      // Longer than any integer type.
                      VersionOrder{"1.99999999999999999999999", "1.100000000000000000000000"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

class WhatsNewTest : public ::testing::Test {
 protected:
  // The order of these members matters: path is made from dir, and defaults opens path.
  // Destruction runs backwards, so defaults writes its pending changes while dir is still there.
  TempDir dir;
  QString path = QString::fromStdString(dir.file("Tamberlyn.conf"));
  ManualClock clock;
  QSettings defaults{path, QSettings::IniFormat};
};

struct LaunchCase {
  const char* name;
  // Empty means that the key is not stored at all, as on a first launch.
  std::optional<const char*> last;
  const char* current;
  bool upgrade;
};

void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

// TestWithParam would bring in a second ::testing::Test base next to the fixture's, hence the bare
// parameter interface.
class CheckAtLaunchTest : public WhatsNewTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(CheckAtLaunchTest, RecordsTheLaunchAndReportsOnlyUpgrades) {
  const LaunchCase& c = GetParam();
  if (c.last) defaults.setValue(WhatsNew::kLastLaunchedVersionKey, QString::fromUtf8(*c.last));
  const QString current = QString::fromUtf8(c.current);

  const std::optional<QString> result = WhatsNew::checkAtLaunch(defaults, clock, current);

  // Recorded in each case, downgrades included, so the next launch compares with the version that
  // ran last.
  EXPECT_EQ(defaults.value(WhatsNew::kLastLaunchedVersionKey).toString(), current);
  if (c.upgrade) {
    EXPECT_EQ(result, current);
    EXPECT_EQ(defaults.value(WhatsNew::kUpdatedToVersionKey).toString(), current);
    // The clock has not moved since the launch, so its present time must equal the stored one.
    EXPECT_EQ(defaults.value(WhatsNew::kUpdatedAtKey).toDateTime(), clock.now());
  } else {
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(defaults.contains(WhatsNew::kUpdatedToVersionKey));
    EXPECT_FALSE(defaults.contains(WhatsNew::kUpdatedAtKey));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckAtLaunchTest,
    ::testing::Values(LaunchCase{"FirstLaunch", std::nullopt, "1.0", false},
                      LaunchCase{"SameVersion", "1.2", "1.2", false},
                      LaunchCase{"Upgrade_1_9_to_1_10", "1.9", "1.10", true},
                      LaunchCase{"Downgrade_1_10_to_1_9", "1.10", "1.9", false},
                      LaunchCase{"Upgrade_2_0_to_2_0_1", "2.0", "2.0.1", true},
                      LaunchCase{"Downgrade_2_0_1_to_2_0", "2.0.1", "2.0", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The second launch stores 2.1; going back to 2.0 an hour later leaves that record alone.
// recentUpdate then stays silent for 2.0, since the stored version is not the running one, but
// would still answer for 2.1.
TEST_F(WhatsNewTest, DowngradeKeepsTheEarlierUpgradeButEndsItsWindow) {
  ASSERT_EQ(WhatsNew::checkAtLaunch(defaults, clock, "2.0"), std::nullopt);
  ASSERT_EQ(WhatsNew::checkAtLaunch(defaults, clock, "2.1"), QString("2.1"));
  clock.advance(3600'000);
  EXPECT_EQ(WhatsNew::checkAtLaunch(defaults, clock, "2.0"), std::nullopt);
  EXPECT_EQ(defaults.value(WhatsNew::kUpdatedToVersionKey).toString(), "2.1");
  EXPECT_EQ(WhatsNew::recentUpdate(defaults, clock.now(), "2.0"), std::nullopt);
  EXPECT_EQ(WhatsNew::recentUpdate(defaults, clock.now(), "2.1"), QString("2.1"));
}

TEST_F(WhatsNewTest, UpgradeSurvivesTheSettingsFile) {
  defaults.setValue(WhatsNew::kLastLaunchedVersionKey, "1.9");
  ASSERT_EQ(WhatsNew::checkAtLaunch(defaults, clock, "1.10"), QString("1.10"));
  defaults.sync();

  QSettings reread(path, QSettings::IniFormat);
  EXPECT_EQ(WhatsNew::recentUpdate(reread, clock.now().addSecs(3600), "1.10"), QString("1.10"));
}

struct WindowCase {
  const char* name;
  // Added to the stored time of the update; a negative value puts the present before it.
  qint64 secondsSinceUpdate;
  bool recent;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class RecentWindowTest : public WhatsNewTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(RecentWindowTest, CountsThreeDays) {
  defaults.setValue(WhatsNew::kUpdatedToVersionKey, "2.0");
  defaults.setValue(WhatsNew::kUpdatedAtKey, clock.now());
  const QDateTime now = clock.now().addSecs(GetParam().secondsSinceUpdate);
  const auto expected = GetParam().recent ? std::optional<QString>("2.0") : std::nullopt;
  EXPECT_EQ(WhatsNew::recentUpdate(defaults, now, "2.0"), expected);
}

// Three days are 3 * 86400 = 259200 seconds and the limit itself is outside: 259199 is recent,
// 259200 is not. A clock set back by a day gives a negative age, which still counts as recent.
INSTANTIATE_TEST_SUITE_P(Table, RecentWindowTest,
                         ::testing::Values(WindowCase{"TwoDays", 2 * 86400, true},
                                           WindowCase{"JustUnderThreeDays", 259199, true},
                                           WindowCase{"ThreeDays", 259200, false},
                                           WindowCase{"FourDays", 4 * 86400, false},
                                           WindowCase{"ClockSetBack", -86400, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Adds one condition at a time, so each nullopt has a single cause: nothing stored, no date, an
// unreadable date, then another running version.
TEST_F(WhatsNewTest, RecentUpdateNeedsAVersionADateAndTheRunningVersion) {
  EXPECT_EQ(WhatsNew::recentUpdate(defaults, clock.now(), "2.0"), std::nullopt);
  defaults.setValue(WhatsNew::kUpdatedToVersionKey, "2.0");
  EXPECT_EQ(WhatsNew::recentUpdate(defaults, clock.now(), "2.0"), std::nullopt);
  defaults.setValue(WhatsNew::kUpdatedAtKey, "yesterday");
  EXPECT_EQ(WhatsNew::recentUpdate(defaults, clock.now(), "2.0"), std::nullopt);
  defaults.setValue(WhatsNew::kUpdatedAtKey, clock.now());
  EXPECT_EQ(WhatsNew::recentUpdate(defaults, clock.now(), "2.0.1"), std::nullopt);
  EXPECT_EQ(WhatsNew::recentUpdate(defaults, clock.now(), "2.0"), QString("2.0"));
}

TEST(ChangelogURL, IsTheChangelogPageOfTheConfiguredHost) {
  EXPECT_EQ(WhatsNew::changelogURL("1.10", "example.org").toString(),
            "https://example.org/changelog#v1.10");
  EXPECT_FALSE(WhatsNew::changelogURL("1.10", "").isValid());
  EXPECT_FALSE(WhatsNew::changelogURL("1.10", "bad host/").isValid());

  // The one-argument changelogURL takes its host from the default settings. The key is removed
  // first so that a leftover value cannot hide the built-in host, and again at the end so that
  // later tests do not inherit this one. The checks are EXPECTs, so a failure still reaches that
  // last removal.
  QSettings settings;
  settings.remove(WhatsNew::kWebSiteHostKey);
  EXPECT_EQ(WhatsNew::changelogURL("2.0").toString(), "https://tamberlyn.app/changelog#v2.0");
  settings.setValue(WhatsNew::kWebSiteHostKey, "updates.example.net");
  EXPECT_EQ(WhatsNew::changelogURL("2.0").toString(), "https://updates.example.net/changelog#v2.0");
  settings.remove(WhatsNew::kWebSiteHostKey);
}

}  // namespace
