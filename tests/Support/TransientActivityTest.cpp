/*
 * Checks small value types: when a new activity starts a new message or only updates the one
 * shown, when two activities are equal, and how their values are read by property name. It also
 * covers the text form of the tabs and what a Bluetooth device derives from its battery values and
 * its name. The message rule and the battery summary are driven by tables, one row per case; the
 * rest are direct checks.
 */
#include <gtest/gtest.h>

#include <QMetaProperty>

#include "Support/NotchTab.h"
#include "Support/TransientActivity.h"

namespace {

using TA = TransientActivity;

// An empty current means nothing is shown yet. startsNew is the expected answer for next following
// current.
struct IdentityCase {
  const char* name;
  std::optional<TA> current;
  TA next;
  bool startsNew;
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

// A function and not a constant table, because the device has to be filled in field by field
// before the rows can copy it.
std::vector<IdentityCase> identityCases() {
  BluetoothAudioDevice buds;
  buds.name = "AirPods Pro";
  buds.address = "aa:bb";
  buds.batteryLeft = 80;
  // One fixed time for both meetings, so that the SameMeetingTwice row really compares equal
  // values.
  const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000);
  // Only volume, brightness and keyboard brightness update in place, and only after their own
  // kind: volume 0.5 to 0.6 keeps the message, while volume 0.5 to brightness 0.5 starts a new
  // one. The other kinds start a new message even when every value is the same, as with the
  // battery at 100 twice.
  return {
      {"NothingShown", std::nullopt, TA::volume(0.5f, false), true},
      {"VolumeThenVolume", TA::volume(0.5f, false), TA::volume(0.6f, false), false},
      {"VolumeThenMuted", TA::volume(0.5f, false), TA::volume(0.5f, true), false},
      {"BrightnessThenBrightness", TA::brightness(0.2f), TA::brightness(0.3f), false},
      {"KeyboardThenKeyboard", TA::keyboardBrightness(0.1f), TA::keyboardBrightness(0.1f), false},
      {"VolumeThenBrightness", TA::volume(0.5f, false), TA::brightness(0.5f), true},
      {"BrightnessThenKeyboard", TA::brightness(0.5f), TA::keyboardBrightness(0.5f), true},
      {"VolumeThenBattery", TA::volume(0.5f, false), TA::battery(10, false, "Low battery"), true},
      {"BatteryThenVolume", TA::battery(10, false, "Low battery"), TA::volume(0.5f, false), true},
      {"SameAgentDoneTwice", TA::agentDone(AgentKind::codex, "app"),
       TA::agentDone(AgentKind::codex, "app"), true},
      {"SameBatteryTwice", TA::battery(100, true, "Fully charged"),
       TA::battery(100, true, "Fully charged"), true},
      {"SameHeadphonesTwice", TA::bluetooth(buds), TA::bluetooth(buds), true},
      {"SameMeetingTwice", TA::calendar("Standup", at), TA::calendar("Standup", at), true},
      {"ShelfThenShelf", TA::shelfAdded(1), TA::shelfAdded(2), true},
      {"UpdatedThenVolume", TA::updated("1.10"), TA::volume(0.5f, false), true},
  };
}

class IdentityRuleTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityRuleTest, OnlyTheSameLevelKindKeepsTheMessage) {
  const IdentityCase& c = GetParam();
  EXPECT_EQ(TA::startsNewMessage(c.current, c.next), c.startsNew);
  // With something shown, the two functions must be exact opposites. With nothing shown there is
  // no activity to pass to isSameLevelKind.
  if (c.current) {
    EXPECT_EQ(TA::isSameLevelKind(*c.current, c.next), !c.startsNew);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, IdentityRuleTest, ::testing::ValuesIn(identityCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Equality is a separate question from the message rule: two equal agentDone values compare equal
// here, yet the table above has the second one start a new message.
TEST(TransientActivity, EqualWhenKindAndAllValuesAreEqual) {
  EXPECT_EQ(TA::agentDone(AgentKind::claude, "web"), TA::agentDone(AgentKind::claude, "web"));
  EXPECT_NE(TA::agentDone(AgentKind::claude, "web"), TA::agentDone(AgentKind::claude, "api"));
  EXPECT_NE(TA::agentDone(AgentKind::claude, "web"), TA::agentDone(AgentKind::codex, "web"));
  EXPECT_NE(TA::volume(0.5f, false), TA::volume(0.5f, true));
  // The same level under another kind is another message.
  EXPECT_NE(TA::brightness(0.5f), TA::keyboardBrightness(0.5f));
  EXPECT_EQ(TA::battery(20, false, "Low battery"), TA::battery(20, false, "Low battery"));
  EXPECT_NE(TA::battery(20, false, "Low battery"), TA::battery(20, false, "On battery"));
}

TEST(TransientActivity, TheIslandReadsItsValuesThroughProperties) {
  // Looks the property up by name at run time. An unknown name gives index -1 and an invalid
  // QVariant, which converts to 0, false or an empty string, so the checks against other values
  // are the ones that prove a name exists.
  const auto read = [](const TA& activity, const char* name) {
    const QMetaObject& meta = TA::staticMetaObject;
    return meta.property(meta.indexOfProperty(name)).readOnGadget(&activity);
  };
  const TA done = TA::agentDone(AgentKind::opencode, "tamberlyn");
  EXPECT_EQ(read(done, "kind").value<TA::Kind>(), TA::Kind::agentDone);
  EXPECT_EQ(read(done, "agent").toString(), "opencode");
  EXPECT_EQ(read(done, "project").toString(), "tamberlyn");
  // An activity without a level reads as 0 through the same property.
  EXPECT_EQ(read(done, "level").toFloat(), 0.0f);

  const TA low = TA::battery(12, false, "Low battery");
  EXPECT_EQ(read(low, "batteryLevel").toInt(), 12);
  EXPECT_EQ(read(low, "message").toString(), "Low battery");
  // 0.25 is exact in binary, so comparing the floats with == holds.
  EXPECT_EQ(read(TA::volume(0.25f, true), "level").toFloat(), 0.25f);
  EXPECT_TRUE(read(TA::volume(0.25f, true), "muted").toBool());

  // The type must survive being wrapped in a QVariant and taken out again with its kind and values
  // intact.
  const QVariant carried = QVariant::fromValue(TA::updated("1.10"));
  EXPECT_EQ(carried.value<TA>(), TA::updated("1.10"));
}

TEST(NotchTab, RawValuesRoundTrip) {
  EXPECT_EQ(rawValue(NotchTab::home), "home");
  EXPECT_EQ(rawValue(NotchTab::agents), "agents");
  EXPECT_EQ(rawValue(NotchTab::shelf), "shelf");
  for (NotchTab tab : kAllNotchTabs) EXPECT_EQ(notchTabFromRaw(rawValue(tab)), tab);
  // The match is case-sensitive: "home" is a tab, "Home" is not.
  EXPECT_EQ(notchTabFromRaw("Home"), std::nullopt);
  EXPECT_EQ(notchTabFromRaw(""), std::nullopt);
}

// An empty field stands for a part that reported no charge; an empty summary means there is
// nothing to show.
struct BatteryCase {
  std::optional<int> left, right, single, combined;
  std::optional<int> summary;
};

TEST(BluetoothAudioDevice, BatterySummaryAndHeadphones) {
  // With both sides known the lower one counts, so 80 and 40 give 40. One side alone, a single
  // value or a combined value is passed through as it is, and no values give no summary.
  const std::vector<BatteryCase> cases = {
      {80, 40, std::nullopt, std::nullopt, 40},
      {std::nullopt, 70, std::nullopt, std::nullopt, 70},
      {std::nullopt, std::nullopt, 55, std::nullopt, 55},
      {std::nullopt, std::nullopt, std::nullopt, 30, 30},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const BatteryCase& c : cases) {
    // A fresh device for each row, so no value carries over from the row before.
    BluetoothAudioDevice device;
    device.batteryLeft = c.left;
    device.batteryRight = c.right;
    device.batterySingle = c.single;
    device.batteryCombined = c.combined;
    EXPECT_EQ(device.batterySummary(), c.summary);
  }

  const auto named = [](const char* name) {
    BluetoothAudioDevice device;
    device.name = QString::fromUtf8(name);
    return device;
  };
  // The decision rests on the name alone and ignores case, as the capitals in the second name
  // show. A bare model number is not recognised.
  EXPECT_TRUE(named("Beats Pill speaker").isHeadphones());
  EXPECT_TRUE(named("Studio HEADPHONES").isHeadphones());
  EXPECT_TRUE(named("Anna's AirPods Max").isHeadphones());
  EXPECT_FALSE(named("WH-1000XM4").isHeadphones());
  EXPECT_FALSE(named("HomePod").isHeadphones());
  EXPECT_EQ(named("Anna's AirPods Max").symbol(), "airpodsmax");
  EXPECT_EQ(named("Beats Pill speaker").symbol(), "beats.headphones");
  EXPECT_EQ(named("Kitchen HomePod").symbol(), "hifispeaker.fill");
  // The fallback symbol is "headphones" even though isHeadphones is false for this same name, so
  // the symbol can't stand in for that check.
  EXPECT_EQ(named("WH-1000XM4").symbol(), "headphones");
}

}  // namespace
