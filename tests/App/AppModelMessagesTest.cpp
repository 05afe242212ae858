/*
 * Checks the short message the model shows: its content, how long it stays, which sound goes with
 * it, and whether it counts as a new message or as an update of the one on show. Messages enter
 * through flash with a duration in seconds, or through the producer methods, which look at a
 * preference and then choose content, duration and cue. transientID rises for each new message and
 * stays put for an update in place. Time moves only through scheduler.advance, so an end is
 * checked one millisecond before and exactly on time. The last tests cover the six-second window
 * that keeps one device from being announced twice.
 */
#include <QSignalSpy>

#include "ModelFixture.h"

namespace {

using Cue = SoundEngine::Cue;
using Kind = TransientActivity::Kind;

// The default name is one that bluetoothConnected accepts as headphones, so tests can leave it
// out. The address tells devices apart.
BluetoothAudioDevice headphones(const char* address, const char* name = "Studio Headphones") {
  return BluetoothAudioDevice{QString::fromLatin1(name), QString::fromLatin1(address)};
}

// ---- the identity rule -------------------------------------------------------------------

struct IdentityCase {
  const char* name;
  TransientActivity first;
  TransientActivity second;
  // 0 when the second message updates the first in place, 1 when it counts as a new one.
  int idRaises;  // by the second flash
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class IdentityTest : public ModelTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityTest, OnlyTheSameLevelKindUpdatesInPlace) {
  AppModel& app = makeModel();
  // No time passes between the two flashes, so the first is still on show when the second arrives;
  // that is the only situation in which an update in place can happen.
  app.flash(GetParam().first, 1.6);
  ASSERT_EQ(app.transientID(), 1);
  app.flash(GetParam().second, 1.6);
  EXPECT_EQ(app.transientID(), 1 + GetParam().idRaises);
  EXPECT_EQ(*app.transient(), GetParam().second);
}

const TransientActivity kDone = TransientActivity::agentDone(AgentKind::claude, "shop");

// Volume, brightness and keyboard light are levels: another value of the same kind updates the
// message, and muting is still the volume kind. The others report events, so even an equal one is
// new: kDone twice takes the number from 1 to 2. A level after another kind is new as well.
INSTANTIATE_TEST_SUITE_P(
    Pairs, IdentityTest,
    ::testing::Values(
        IdentityCase{"VolumeThenVolume", TransientActivity::volume(0.5f, false),
                     TransientActivity::volume(0.5625f, false), 0},
        IdentityCase{"VolumeThenMuted", TransientActivity::volume(0.5f, false),
                     TransientActivity::volume(0.5f, true), 0},
        IdentityCase{"BrightnessThenBrightness", TransientActivity::brightness(0.2f),
                     TransientActivity::brightness(0.3f), 0},
        IdentityCase{"KeyboardThenKeyboard", TransientActivity::keyboardBrightness(0.2f),
                     TransientActivity::keyboardBrightness(0.2f), 0},
        IdentityCase{"VolumeThenBrightness", TransientActivity::volume(0.5f, false),
                     TransientActivity::brightness(0.5f), 1},
        IdentityCase{"BrightnessThenKeyboard", TransientActivity::brightness(0.5f),
                     TransientActivity::keyboardBrightness(0.5f), 1},
        IdentityCase{"VolumeThenBattery", TransientActivity::volume(0.5f, false),
                     TransientActivity::battery(20, false, "Low battery"), 1},
        IdentityCase{"SameAgentDoneTwice", kDone, kDone, 1},
        IdentityCase{"ShelfThenShelf", TransientActivity::shelfAdded(2),
                     TransientActivity::shelfAdded(3), 1},
        IdentityCase{"AgentDoneThenVolume", kDone, TransientActivity::volume(0.1f, false), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, TwoVolumeChangesMakeOneMessageClearedAfterTheLatest) {
  AppModel& app = makeModel();
  QSignalSpy changed(&app, &AppModel::transientChanged);
  QSignalSpy idChanged(&app, &AppModel::transientIDChanged);
  app.volumeChanged(0.5f, false);
  scheduler.advance(1000);
  app.volumeChanged(0.5625f, false);
  EXPECT_EQ(app.transientID(), 1);
  EXPECT_EQ(idChanged.count(), 1);

  // 1599 ms after the second change is 2599 ms after the first, so the clearing planned by the
  // first change, due at 1600, must have been dropped.
  scheduler.advance(1599);
  EXPECT_EQ(*app.transient(), TransientActivity::volume(0.5625f, false));
  scheduler.advance(1);
  EXPECT_FALSE(app.transient());
  EXPECT_EQ(changed.count(), 3);    // shown, level changed, cleared
  EXPECT_EQ(app.transientID(), 1);  // the number never goes back
}

TEST_F(ModelTest, AnEqualMessageDoesNotNotifyButRestartsItsTime) {
  AppModel& app = makeModel();
  QSignalSpy changed(&app, &AppModel::transientChanged);
  app.flash(kDone, 3.0);
  scheduler.advance(2000);
  app.flash(kDone, 3.0);
  // The value did not change, so there is no transientChanged, yet the number below still rises
  // because this is a second event.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(app.transientID(), 2);
  // The second flash came at 2 s and lasts 3 s, so the message ends at 5 s, not at the 3 s set by
  // the first.
  scheduler.advance(2999);
  EXPECT_TRUE(app.transient());
  scheduler.advance(1);
  EXPECT_FALSE(app.transient());
  // The replaced clearing has to be cancelled, not left to fire later with nothing to do.
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ModelTest, AShorterMessageEndsOnItsOwnTime) {
  AppModel& app = makeModel();
  app.flash(TransientActivity::calendar("Standup", clock.now()), 6.0);
  // Replaces the calendar message and its 6 s; the new message must not inherit the longer time.
  app.flash(TransientActivity::shelfAdded(1), 1.5);
  scheduler.advance(1500);
  EXPECT_FALSE(app.transient());
  // Runs past the 6 s of the calendar message, which must not come back once the shorter one has
  // ended.
  scheduler.advance(10000);
  EXPECT_FALSE(app.transient());
}

// ---- producers ---------------------------------------------------------------------------

struct ProducerCase {
  const char* name;
  // Gets the fixture too, for producers that need a fake prepared first, such as the list of known
  // devices.
  std::function<void(AppModel&, ModelTest&)> produce;
  std::function<void(Preferences&)> switchOff;  // the producer's preference
  std::optional<TransientActivity> message;
  int durationMs;
  // In the order played; empty for a producer that is silent.
  std::vector<Cue> cues;
};

void PrintTo(const ProducerCase& c, std::ostream* os) { *os << c.name; }

// Runs `produce` on a fresh model: once with the preference on, checking message, duration
// and cue, and once with it off, checking that nothing at all happens.
class ProducerTest : public ModelTest, public ::testing::WithParamInterface<ProducerCase> {};

TEST_P(ProducerTest, ShowsItsMessageForItsDurationWithItsCue) {
  const ProducerCase& c = GetParam();
  AppModel& app = makeModel();
  // Set to a value no event carries, so it shows where the level comes from: plugging in or out
  // reads 64 from the port, while low(10) brings its own level and fullyCharged shows 100.
  battery->currentLevel = 64;
  c.produce(app, *this);
  ASSERT_TRUE(app.transient());
  EXPECT_EQ(*app.transient(), *c.message);
  EXPECT_EQ(cues, c.cues);
  // With the single millisecond below this pins the end exactly; a message a moment too short or
  // too long fails.
  scheduler.advance(c.durationMs - 1);
  EXPECT_TRUE(app.transient());
  scheduler.advance(1);
  EXPECT_FALSE(app.transient());
}

TEST_P(ProducerTest, DoesNothingWithItsPreferenceOff) {
  const ProducerCase& c = GetParam();
  // Switched off before the model exists, so the model has to read the stored preference and
  // cannot depend on a change notice.
  c.switchOff(*prefs);
  AppModel& app = makeModel();
  c.produce(app, *this);
  EXPECT_FALSE(app.transient());
  // Still 0, so no message came up even for a moment and was taken back.
  EXPECT_EQ(app.transientID(), 0);
  EXPECT_TRUE(cues.empty());
}

// One fixed instant, used both for the event and for the expected message, so the two compare
// equal.
const QDateTime kMeeting = QDateTime::fromSecsSinceEpoch(1'800'000'240);

INSTANTIATE_TEST_SUITE_P(
    Producers, ProducerTest,
    ::testing::Values(
        ProducerCase{"Volume",
                     [](AppModel& m, ModelTest&) { m.volumeChanged(0.4f, true); },
                     [](Preferences& p) { p.setHudEnabled(false); },
                     TransientActivity::volume(0.4f, true),
                     1600,
                     {}},
        ProducerCase{"Brightness",
                     [](AppModel& m, ModelTest&) { m.brightnessChanged(0.7f); },
                     [](Preferences& p) { p.setHudEnabled(false); },
                     TransientActivity::brightness(0.7f),
                     1600,
                     {}},
        ProducerCase{"KeyboardLight",
                     [](AppModel& m, ModelTest&) { m.keyboardBrightnessChanged(0.1f); },
                     [](Preferences& p) { p.setHudEnabled(false); },
                     TransientActivity::keyboardBrightness(0.1f),
                     1600,
                     {}},
        ProducerCase{"LowBattery",
                     [](AppModel& m, ModelTest&) { m.handle(BatteryPort::Event::low(10)); },
                     [](Preferences& p) { p.setBatteryEnabled(false); },
                     TransientActivity::battery(10, false, "Low battery"),
                     4000,
                     {Cue::lowBattery}},
        ProducerCase{"PluggedIn",
                     [](AppModel& m, ModelTest&) { m.handle(BatteryPort::Event::pluggedIn()); },
                     [](Preferences& p) { p.setBatteryEnabled(false); },
                     TransientActivity::battery(64, true, "Charging"),
                     2500,
                     {Cue::charging}},
        ProducerCase{"Unplugged",
                     [](AppModel& m, ModelTest&) { m.handle(BatteryPort::Event::unplugged()); },
                     [](Preferences& p) { p.setBatteryEnabled(false); },
                     TransientActivity::battery(64, false, "On battery"),
                     2000,
                     {}},
        ProducerCase{"FullyCharged",
                     [](AppModel& m, ModelTest&) { m.handle(BatteryPort::Event::fullyCharged()); },
                     [](Preferences& p) { p.setBatteryEnabled(false); },
                     TransientActivity::battery(100, true, "Fully charged"),
                     2500,
                     {}},
        ProducerCase{"Headphones",
                     [](AppModel& m, ModelTest&) { m.announce(headphones("11:22")); },
                     [](Preferences& p) { p.setBluetoothEnabled(false); },
                     TransientActivity::bluetooth(headphones("11:22")),
                     3000,
                     {Cue::deviceConnected}},
        ProducerCase{"HeadphonesAsOutput",
                     [](AppModel& m, ModelTest& t) {
                       // The output change brings only an address; the model finds the device to
                       // show among the known ones, so it has to be listed first.
                       t.bluetooth->known = {headphones("33:44")};
                       m.outputDeviceChanged("33:44");
                     },
                     [](Preferences& p) { p.setBluetoothEnabled(false); },
                     TransientActivity::bluetooth(headphones("33:44")),
                     3000,
                     {Cue::deviceConnected}},
        ProducerCase{
            "EventSoon",
            [](AppModel& m, ModelTest&) {
              // The event's link does not reach the message: this case and the one without a link
              // expect the same form, title and start only.
              m.eventSoon({"id", "Design review", kMeeting, QUrl("https://meet.example/x")});
            },
            [](Preferences& p) { p.setCalendarEnabled(false); },
            TransientActivity::calendar("Design review", kMeeting),
            6000,
            {Cue::needsYou}},
        ProducerCase{"EventSoonWithoutLink",
                     [](AppModel& m, ModelTest&) {
                       m.eventSoon({"id", "Lunch", kMeeting, std::nullopt});
                     },
                     [](Preferences& p) { p.setCalendarEnabled(false); },
                     TransientActivity::calendar("Lunch", kMeeting),
                     6000,
                     {Cue::needsYou}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, FilesAddedToTheShelfShowForOneAndAHalfSeconds) {
  AppModel& app = makeModel();
  app.shelfAdded(3);
  EXPECT_EQ(*app.transient(), TransientActivity::shelfAdded(3));
  scheduler.advance(1499);
  EXPECT_TRUE(app.transient());
  scheduler.advance(1);
  EXPECT_FALSE(app.transient());
  EXPECT_TRUE(cues.empty());
}

// Different kinds never update in place, so the number goes to 2. The battery message then runs
// for its own 2000 ms, not for what was left of the 1600 ms of the volume.
TEST_F(ModelTest, ABatteryEventReplacesAVolumeMessageAtOnce) {
  AppModel& app = makeModel();
  app.volumeChanged(0.5f, false);
  app.handle(BatteryPort::Event::unplugged());
  EXPECT_EQ(app.transient()->kind(), Kind::battery);
  EXPECT_EQ(app.transientID(), 2);
  scheduler.advance(2000);
  EXPECT_FALSE(app.transient());
}

TEST_F(ModelTest, AnUnknownOutputDeviceIsNotAnnounced) {
  AppModel& app = makeModel();
  // No known device has this address, so there is nothing to name in a message and the change
  // passes in silence.
  app.outputDeviceChanged("99:99");
  EXPECT_FALSE(app.transient());
  EXPECT_TRUE(cues.empty());
}

// ---- announce ----------------------------------------------------------------------------

TEST_F(ModelTest, TheSameDeviceWithinSixSecondsIsAnnouncedOnce) {
  AppModel& app = makeModel();
  bluetooth->known = {headphones("AA:BB")};
  app.bluetoothConnected(headphones("AA:BB"));
  scheduler.advance(2000);
  app.outputDeviceChanged("AA:BB");  // the same headphones as the new output
  EXPECT_EQ(cues, std::vector<Cue>{Cue::deviceConnected});
  // The suppressed report raises no number, so the message already on show is not started again.
  EXPECT_EQ(app.transientID(), 1);

  scheduler.advance(3999);  // 5.999 s after the first
  // The message itself ended after 3 s; the window outlasts it and still holds the report back.
  app.announce(headphones("AA:BB"));
  EXPECT_EQ(cues.size(), 1u);

  // The window counts from the announcement made, not from the last report. If the suppressed one
  // at 2 s had restarted it, this moment would be only 4 s in and the device would stay silent.
  scheduler.advance(1);  // 6 s: no longer the same report
  app.announce(headphones("AA:BB"));
  EXPECT_EQ(cues.size(), 2u);
  EXPECT_EQ(app.transientID(), 2);
}

TEST_F(ModelTest, ADifferentDeviceIsAnnouncedAtOnceAndTakesTheWindow) {
  AppModel& app = makeModel();
  app.announce(headphones("AA:01", "Headphone One"));
  scheduler.advance(1000);
  app.announce(headphones("AA:02", "Headphone Two"));
  EXPECT_EQ(cues.size(), 2u);
  EXPECT_EQ(app.transient()->device()->address, QStringLiteral("AA:02"));
  scheduler.advance(1000);
  // Only the latest device is remembered. This comes 2 s after the first announcement of AA:01,
  // but AA:02 has replaced it, so it is announced again.
  app.announce(headphones("AA:01", "Headphone One"));  // the window now belongs to AA:02
  EXPECT_EQ(cues.size(), 3u);
}

TEST_F(ModelTest, AnAnnouncementWithBluetoothOffLeavesNoTrace) {
  prefs->setBluetoothEnabled(false);
  AppModel& app = makeModel();
  app.announce(headphones("AA:01"));
  prefs->setBluetoothEnabled(true);
  // No time passes between the two calls, so the preference has to be checked before the device is
  // remembered; the other way round, this call would be swallowed as a repeat.
  app.announce(headphones("AA:01"));  // the switched-off report did not open a window
  EXPECT_EQ(cues.size(), 1u);
}

TEST_F(ModelTest, OnlyHeadphonesOrDevicesWithABatteryAreAnnouncedOnConnect) {
  AppModel& app = makeModel();
  // Has neither a headphone name nor a battery level, so bluetoothConnected drops it before it
  // reaches announce.
  app.bluetoothConnected(BluetoothAudioDevice{"Living room", "01"});
  EXPECT_TRUE(cues.empty());
  app.bluetoothConnected(BluetoothAudioDevice{"Beats Solo", "02"});
  BluetoothAudioDevice speaker{"Speaker", "03"};
  // The name alone would not qualify; the battery level does. Device 02 before it has no battery
  // and passes by name. Each address is different, so the six-second window plays no part in the
  // count of 2.
  speaker.batterySingle = 40;
  app.bluetoothConnected(speaker);
  EXPECT_EQ(cues.size(), 2u);
}

}  // namespace
