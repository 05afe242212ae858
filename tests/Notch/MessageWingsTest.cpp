// Both wings of every kind of island message.
#include <gtest/gtest.h>

#include "Design/StatusColors.h"
#include "Notch/IslandLook.h"
#include "Notch/MessageWings.h"
#include "Notch/SymbolTable.h"

namespace {

using Kind = MessageWings::Trailing::Kind;
// A fixed present that is passed in wherever a countdown is computed, so the expected minutes
// don't depend on when the test runs.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// One message and what both of its wings should show. Every field is compared for every kind, so a
// row also fixes what a wing leaves unused: text is empty beside a level bar, and level is 0
// beside text.
struct WingCase {
  const char* name;
  TransientActivity message;
  QString symbol;  // leading symbol; empty for a glyph that is not a symbol
  QColor symbolColor;
  Kind trailing;
  QString text;
  QColor tint;
  double level;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the struct's raw bytes.
void PrintTo(const WingCase& c, std::ostream* os) { *os << c.name; }

class Wings : public ::testing::TestWithParam<WingCase> {};

TEST_P(Wings, LeadingAndTrailing) {
  const WingCase& c = GetParam();
  const auto leading = MessageWings::leading(c.message);
  const auto trailing = MessageWings::trailing(c.message, kNow);
  EXPECT_EQ(leading.symbol, c.symbol);
  EXPECT_EQ(leading.color, c.symbolColor);
  EXPECT_EQ(trailing.kind, c.trailing);
  EXPECT_EQ(trailing.text, c.text);
  EXPECT_EQ(trailing.tint, c.tint);
  // The levels are passed as floats, and 0.6f widened to double is about 2e-8 away from 0.6, so
  // exact equality would fail here.
  EXPECT_NEAR(trailing.level, c.level, 1e-6);
}

const QColor kWhite = Qt::white;

// Several rows sit on either side of a switch. Battery 20 is red and 21 is white, yet 5 while
// charging is green, so charging wins over the low level. Muting at 0.6 gives the same slashed
// speaker and empty bar as volume 0. Keyboard light changes its symbol between 0 and 0.01. The
// name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Messages, Wings,
    ::testing::Values(
        WingCase{"volumeZero", TransientActivity::volume(0, false), "speaker.slash", kWhite,
                 Kind::levelBar, "", kWhite, 0},
        WingCase{"volumeMuted", TransientActivity::volume(0.6f, true), "speaker.slash", kWhite,
                 Kind::levelBar, "", kWhite, 0},
        WingCase{"volume", TransientActivity::volume(0.6f, false), "speaker.wave.3", kWhite,
                 Kind::levelBar, "", kWhite, 0.6},
        WingCase{"brightness", TransientActivity::brightness(0.3f), "sun.max", kWhite,
                 Kind::levelBar, "", StatusColors::yellow(), 0.3},
        WingCase{"keyboardOff", TransientActivity::keyboardBrightness(0), "light.min", kWhite,
                 Kind::levelBar, "", kWhite, 0},
        WingCase{"keyboardOn", TransientActivity::keyboardBrightness(0.01f), "light.max", kWhite,
                 Kind::levelBar, "", kWhite, 0.01},
        WingCase{"batteryLow", TransientActivity::battery(20, false, "Low battery"),
                 "battery.25percent", kWhite, Kind::text, "20%", StatusColors::red(), 0},
        WingCase{"batteryAbove", TransientActivity::battery(21, false, "On battery"),
                 "battery.25percent", kWhite, Kind::text, "21%", kWhite, 0},
        WingCase{"charging", TransientActivity::battery(5, true, "Charging"), "bolt.fill",
                 StatusColors::green(), Kind::text, "5%", StatusColors::green(), 0},
        WingCase{"shelf", TransientActivity::shelfAdded(3), "tray.and.arrow.down.fill", kWhite,
                 Kind::text, "+3", kWhite, 0},
        WingCase{"updated", TransientActivity::updated("2.4.1"), "arrow.down.circle.fill",
                 StatusColors::green(), Kind::text, "2.4.1", StatusColors::green(), 0},
        WingCase{"agentDone", TransientActivity::agentDone(AgentKind::codex, "site"), "", kWhite,
                 Kind::success, "", StatusColors::successGreen(), 0},
        WingCase{"calendar", TransientActivity::calendar("Standup", kNow.addSecs(30)), "", kWhite,
                 Kind::text, "1m", kWhite, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageWings, LevelSymbolsCarryTheirLevel) {
  // Compared exactly, so the expected value is written 0.6f too: the double 0.6 is a different
  // number.
  EXPECT_EQ(MessageWings::leading(TransientActivity::volume(0.6f, false)).variableValue,
            std::optional<double>(0.6f));
  // A battery message has a percentage but gives its symbol no variable value; the number appears
  // as text in the other wing.
  EXPECT_EQ(MessageWings::leading(TransientActivity::battery(50, false, "")).variableValue,
            std::nullopt);
  EXPECT_EQ(MessageWings::leading(TransientActivity::agentDone(AgentKind::amp, "")).agent,
            AgentKind::amp);
  EXPECT_EQ(MessageWings::leading(TransientActivity::calendar("x", kNow)).kind,
            MessageWings::Leading::Kind::calendar);
}

// Without any battery reading the trailing wing falls back to the check. With 70 on the left and
// 40 on the right it becomes a ring at 40, the lower of the two.
TEST(MessageWings, HeadphonesShowTheirBatteryOrAGreenCheck) {
  BluetoothAudioDevice device;
  device.name = "Studio Headphones";
  device.address = "AA:BB";
  auto trailing = MessageWings::trailing(TransientActivity::bluetooth(device), kNow);
  EXPECT_EQ(trailing.kind, Kind::checkmark);
  EXPECT_EQ(trailing.tint, StatusColors::green());
  device.batteryLeft = 70;
  device.batteryRight = 40;
  trailing = MessageWings::trailing(TransientActivity::bluetooth(device), kNow);
  EXPECT_EQ(trailing.kind, Kind::ring);
  EXPECT_EQ(trailing.ring, 40);
  EXPECT_EQ(MessageWings::leading(TransientActivity::bluetooth(device)).kind,
            MessageWings::Leading::Kind::device);
}

// A started minute counts as a whole one: 61 seconds give 2m, while 60 and 30 both give 1m. Zero
// or negative time left reads "now", never "0m" or a negative count.
TEST(MessageWings, MinutesUntilRoundsUp) {
  EXPECT_EQ(MessageWings::minutesUntil(kNow.addSecs(61), kNow), "2m");
  EXPECT_EQ(MessageWings::minutesUntil(kNow.addSecs(60), kNow), "1m");
  EXPECT_EQ(MessageWings::minutesUntil(kNow.addSecs(30), kNow), "1m");
  EXPECT_EQ(MessageWings::minutesUntil(kNow, kNow), "now");
  EXPECT_EQ(MessageWings::minutesUntil(kNow.addSecs(-600), kNow), "now");
  // A default-constructed QDateTime is invalid and has no distance to measure, so it must take the
  // "now" branch too.
  EXPECT_EQ(MessageWings::minutesUntil(QDateTime(), kNow), "now");
}

// The list is written by hand, so a new symbol is covered only once it is added here. Each name
// goes through symbolName() first, because the table is searched for the name that call returns.
TEST(MessageWings, EverySymbolTheIslandDrawsIsInTheSymbolTable) {
  for (const char* symbol :
       {"speaker.slash", "speaker.wave.3", "sun.max", "light.max", "light.min", "bolt.fill",
        "battery.25percent", "tray.and.arrow.down.fill", "arrow.down.circle.fill", "checkmark",
        "hand.raised.fill", "video.fill", "music.note", "headphones", "airpods", "airpodspro",
        "airpodsmax", "beats.headphones", "hifispeaker.fill"}) {
    EXPECT_TRUE(SymbolTable::contains(IslandLook::symbolName(symbol))) << symbol;
  }
  // The speaker steps with its level.
  EXPECT_EQ(IslandLook::symbolName("speaker.wave.3", 0.1), "speaker.fill");
  // The samples 0.1, 0.5 and 0.9 land in three different steps; where exactly one step gives way
  // to the next is not fixed here.
  EXPECT_EQ(IslandLook::symbolName("speaker.wave.3", 0.5), "speaker.wave.1.fill");
  EXPECT_EQ(IslandLook::symbolName("speaker.wave.3", 0.9), "speaker.wave.3");
  // The two lower steps return names that are not in the list above, so their presence in the
  // table is checked separately.
  EXPECT_TRUE(SymbolTable::contains(IslandLook::symbolName("speaker.wave.3", 0.1)));
  EXPECT_TRUE(SymbolTable::contains(IslandLook::symbolName("speaker.wave.3", 0.5)));
}

}  // namespace
