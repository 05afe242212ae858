/*
 * Feeds a battery monitor from several sources and checks its properties and the events it raises.
 * Some tests hand readings straight to update; others call start and let the monitor read mocked
 * services on a private bus, or a temporary folder laid out like the kernel's power supplies.
 * D-Bus answers arrive through the event loop, so those tests wait with waitUntil, while polls and
 * retries run on a manual scheduler that moves only on advance. That makes pendingCount a direct
 * check of whether the monitor still plans to read again. Events are turned into strings, so a
 * whole sequence can be compared at once.
 */
#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QSignalSpy>
#include <string>
#include <vector>

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Harness/EventLoopWait.h"
#include "System/BatteryMonitor.h"
#include "SystemBusFixture.h"

using namespace SystemBus;

namespace {

// The level is kept for low events alone, so the expected lists of the other kinds need no number.
std::string describe(const BatteryPort::Event& event) {
  using Kind = BatteryPort::Event::Kind;
  // There is no default, so a compiler can warn when a new kind is not handled here. The return
  // after the switch serves a value outside the enumerators.
  switch (event.kind) {
    case Kind::low:
      return "low(" + std::to_string(event.level) + ")";
    case Kind::pluggedIn:
      return "pluggedIn";
    case Kind::unplugged:
      return "unplugged";
    case Kind::fullyCharged:
      return "fullyCharged";
  }
  return {};
}

// The fields are percent, plugged in, charging and seconds left, where 0 seconds means that the
// time is not known.
BatteryReading onBattery(double percent) { return {percent, false, false, 0}; }
// At 100 the battery is plugged in but no longer charging, the state the fully charged cases rely
// on.
BatteryReading onMains(double percent) { return {percent, true, percent < 100, 0}; }

struct EventCase {
  const char* name;
  BatteryReading first;  // the silent reading at start
  std::vector<BatteryReading> later;
  // The exact events in order; an extra one fails the test as much as a missing one.
  std::vector<std::string> events;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class BatteryEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(BatteryEvents, FollowTheReadings) {
  const EventCase& c = GetParam();
  ManualClock clock;
  ManualScheduler scheduler(clock);
  // No connection called "none" was ever opened, so the monitor has no bus, and without start its
  // readings come from update alone.
  BatteryMonitor monitor(QDBusConnection(QStringLiteral("none")), scheduler);
  std::vector<std::string> events;
  monitor.onEvent = [&](const BatteryPort::Event& event) { events.push_back(describe(event)); };
  // With false the reading is taken in silence and uses up no threshold. Starting at 15 therefore
  // says nothing, and the next reading of 15 still gives low(15) although the level has not moved.
  monitor.update(std::vector<BatteryReading>{c.first}, false);
  for (const BatteryReading& reading : c.later) {
    monitor.update(std::vector<BatteryReading>{reading}, true);
  }
  EXPECT_EQ(events, c.events);
}

// A drop from 25 to 8 passes two thresholds in one step but gives one event and uses up only the
// higher: the reading of 10 that follows still reports the lower, and 9 reports nothing. Mains
// power clears what was used up, so going back to battery at 19 gives unplugged and then low(19)
// from a single reading. Levels are rounded before they are compared: 20.5 becomes 21 and is
// quiet, 20.4 becomes 20 and reports. Plugging in at 100 is pluggedIn alone, without fullyCharged.
INSTANTIATE_TEST_SUITE_P(
    Rules, BatteryEvents,
    ::testing::Values(
        EventCase{
            "SilentStartThenLowOnce", onBattery(15), {onBattery(15), onBattery(14)}, {"low(15)"}},
        EventCase{"OneThresholdOnly",
                  onBattery(21),
                  {onBattery(20), onBattery(19), onBattery(20), onBattery(18)},
                  {"low(20)"}},
        EventCase{"BigDropRecordsTheHighestThreshold",
                  onBattery(25),
                  {onBattery(8), onBattery(10), onBattery(9)},
                  {"low(8)", "low(10)"}},
        EventCase{"EachThresholdOnce",
                  onBattery(25),
                  {onBattery(15), onBattery(8), onBattery(4), onBattery(3)},
                  {"low(15)", "low(8)", "low(4)"}},
        EventCase{"MainsClearsTheThresholds",
                  onBattery(15),
                  {onBattery(15), onMains(15), onBattery(19)},
                  {"low(15)", "pluggedIn", "unplugged", "low(19)"}},
        EventCase{"FullyChargedFrom99",
                  onMains(98),
                  {onMains(99), onMains(100), onMains(100)},
                  {"fullyCharged"}},
        EventCase{"PluggingInWhenFull", onBattery(100), {onMains(100)}, {"pluggedIn"}},
        EventCase{
            "HalfPercentRoundsUp", onBattery(21), {onBattery(20.5), onBattery(20.4)}, {"low(20)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatteryMonitor, EventsSeeThePreviousReadingAndPropertiesNotifyOnChange) {
  ManualClock clock;
  ManualScheduler scheduler(clock);
  BatteryMonitor monitor(QDBusConnection(QStringLiteral("none")), scheduler);
  EXPECT_FALSE(monitor.hasBattery());
  // Before the first reading the level is full, so a view that ignores hasBattery does not show an
  // empty battery.
  EXPECT_EQ(monitor.level(), 100);
  monitor.update(std::vector<BatteryReading>{{40, false, false, 5400}}, false);
  // 5400 seconds / 60 = 90 minutes.
  EXPECT_EQ(monitor.minutesRemaining(), 90);

  // No level is -1, so the value would show that the event never came.
  int levelSeen = -1;
  monitor.onEvent = [&](const BatteryPort::Event&) { levelSeen = monitor.level(); };
  QSignalSpy level(&monitor, &BatteryMonitor::levelChanged);
  QSignalSpy plugged(&monitor, &BatteryMonitor::isPluggedInChanged);
  monitor.update(std::vector<BatteryReading>{{41, true, false, 0}}, true);
  // The event is raised before the properties change: the handler sees 40 although the reading
  // says 41. Code that compares the old state with the new one depends on this order.
  EXPECT_EQ(levelSeen, 40);
  EXPECT_EQ(monitor.level(), 41);
  EXPECT_TRUE(monitor.isPluggedIn());
  EXPECT_FALSE(monitor.isCharging());
  // A time of 0 becomes no value rather than zero minutes.
  EXPECT_EQ(monitor.minutesRemaining(), std::nullopt);
  // The same reading again must not notify: both counts stay at 1.
  monitor.update(std::vector<BatteryReading>{{41, true, false, 0}}, true);
  EXPECT_EQ(level.count(), 1);
  EXPECT_EQ(plugged.count(), 1);

  monitor.update(std::nullopt, true);  // unreadable: nothing changes
  EXPECT_TRUE(monitor.hasBattery());
  monitor.update(std::vector<BatteryReading>{}, true);  // no battery any more
  EXPECT_FALSE(monitor.hasBattery());
  // Losing the battery clears hasBattery but leaves the last level in place, so level means
  // something only while hasBattery is true.
  EXPECT_EQ(monitor.level(), 41);
}

// UPower's display device stands for the machine's own batteries only when it is of the
// battery type; a desktop's UPS (or nothing) takes its place otherwise.
TEST(BatteryMonitor, OnlyUPowersBatteryTypeIsTheMachinesBattery) {
  struct Case {
    // An invalid QVariant stands for a device that has no Type property at all.
    QVariant type;
    bool present;
    size_t readings;
  };
  // Type 2 gives a reading only together with IsPresent; the other types give none even when
  // present.
  for (const Case& c : {Case{uint(2), true, 1}, Case{uint(2), false, 0}, Case{uint(3), true, 0},
                        Case{uint(0), true, 0}, Case{QVariant(), true, 0}}) {
    QVariantMap properties{{"IsPresent", c.present}, {"Percentage", 18.0}, {"State", uint(2)}};
    if (c.type.isValid()) properties.insert("Type", c.type);
    EXPECT_EQ(UPowerBattery::readingsOf(properties, false).size(), c.readings)
        << "type " << c.type.toString().toStdString() << (c.present ? ", present" : "");
  }
}

TEST(BatteryMonitor, LowPowerModeFollowsThePowerSaverProfile) {
  PrivateBus bus;
  MOCK_OR_SKIP(bus);
  ASSERT_TRUE(bus.startMock("power_profiles_daemon", "net.hadess.PowerProfiles",
                            R"({"ActiveProfile": "power-saver"})"))
      << bus.error().toStdString();
  ManualClock clock;
  ManualScheduler scheduler(clock);
  // An empty folder in place of the kernel's supplies, so that a battery in the machine running
  // the test cannot take part.
  TempDir noSupplies;
  BatteryMonitor monitor(bus.connection("battery"), scheduler,
                         QString::fromStdString(noSupplies.path()));
  monitor.start();
  // The profile was already active before the monitor started, so this value has to come from a
  // first read, not from a change signal.
  EXPECT_TRUE(waitUntil([&] { return monitor.isLowPowerMode(); }));

  // Set takes a variant as its value, hence the QDBusVariant; a bare string would have the wrong
  // signature. The call uses a connection of its own, so the monitor learns of the change as it
  // would from any other program.
  ASSERT_TRUE(ok(call(bus.connection("user"), "net.hadess.PowerProfiles",
                      "/net/hadess/PowerProfiles", "org.freedesktop.DBus.Properties", "Set",
                      {"net.hadess.PowerProfiles", "ActiveProfile",
                       QVariant::fromValue(QDBusVariant(QStringLiteral("balanced")))})));
  EXPECT_TRUE(waitUntil([&] { return !monitor.isLowPowerMode(); }));
}

// No mock is started on this bus, so UPower's name has no owner and the monitor falls back to the
// files.
TEST(BatteryMonitor, WithoutUPowerTheKernelsSuppliesArePolled) {
  PrivateBus bus;
  PRIVATE_BUS_OR_SKIP(bus);
  ManualClock clock;
  ManualScheduler scheduler(clock);
  TempDir sysfs;
  sysfs.write("AC/type", "Mains\n");
  sysfs.write("AC/online", "0\n");
  sysfs.write("BAT0/type", "Battery\n");
  sysfs.write("BAT0/status", "Discharging\n");
  // There is no capacity file here, so the level has to come from the energies: 30000000 /
  // 40000000 = 75 %.
  sysfs.write("BAT0/energy_now", "30000000\n");
  sysfs.write("BAT0/energy_full", "40000000\n");
  // The scope Device marks a battery inside a peripheral. Its 5 % must not touch the machine's
  // level, which stays at 75.
  sysfs.write("hid-mouse/type", "Battery\n");
  sysfs.write("hid-mouse/scope", "Device\n");
  sysfs.write("hid-mouse/capacity", "5\n");
  BatteryMonitor monitor(bus.connection("battery"), scheduler,
                         QString::fromStdString(sysfs.path()));
  std::vector<std::string> events;
  monitor.onEvent = [&](const BatteryPort::Event& event) { events.push_back(describe(event)); };
  monitor.start();
  // No wait is needed: start reads the files before it returns.
  EXPECT_TRUE(monitor.hasBattery());
  EXPECT_EQ(monitor.level(), 75);

  sysfs.write("AC/online", "1\n");
  sysfs.write("BAT0/status", "Charging\n");
  // The files give no signal when they change, so the new state is seen only when the scheduled
  // poll runs, within these ten seconds.
  scheduler.advance(10000);
  EXPECT_EQ(events, std::vector<std::string>{"pluggedIn"});
  EXPECT_TRUE(monitor.isCharging());
}

TEST(BatteryMonitor, WithoutUPowerOrABatteryNothingIsPolled) {
  PrivateBus bus;
  PRIVATE_BUS_OR_SKIP(bus);
  ManualClock clock;
  ManualScheduler scheduler(clock);
  TempDir sysfs;
  sysfs.write("AC/type", "Mains\n");
  sysfs.write("AC/online", "1\n");
  // One root holds only a mains supply, the other does not exist. Neither may leave a poll behind,
  // as pendingCount shows.
  for (const std::string& root : {sysfs.path(), sysfs.path() + "/missing"}) {
    BatteryMonitor monitor(bus.connection("battery"), scheduler, QString::fromStdString(root));
    monitor.start();
    EXPECT_FALSE(monitor.hasBattery()) << root;
    EXPECT_EQ(scheduler.pendingCount(), 0u) << root;
  }
}

// The display device of a UPower mock at 15 % on battery, with an hour left.
::testing::AssertionResult setUpDisplayDevice(const QDBusConnection& setup) {
  // D-Bus does not convert numbers, so each argument has the exact type of the mock's signature:
  // uint for type and state, double for the percentage and energies, 64-bit integers for the
  // seconds.
  return ok(call(setup, "org.freedesktop.UPower", "/org/freedesktop/UPower", kMock,
                 "SetupDisplayDevice",
                 {uint(2), uint(2), 15.0, 15.0, 100.0, 10.0, qlonglong(3600), qlonglong(0), true,
                  QString(), uint(1)}));
}

::testing::AssertionResult setDisplayDevice(const QDBusConnection& setup,
                                            const QVariantMap& properties) {
  // The device is named by an object path, a D-Bus type of its own; a plain QString would be sent
  // as a string.
  return ok(
      call(setup, "org.freedesktop.UPower", "/org/freedesktop/UPower", kMock, "SetDeviceProperties",
           {QVariant::fromValue(
                QDBusObjectPath(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"))),
            properties}));
}

TEST(BatteryMonitor, AUPowerThatComesLaterTakesOverFromTheKernelsSupplies) {
  PrivateBus bus;
  MOCK_OR_SKIP(bus);
  ManualClock clock;
  ManualScheduler scheduler(clock);
  TempDir sysfs;
  sysfs.write("BAT0/type", "Battery\n");
  sysfs.write("BAT0/status", "Discharging\n");
  sysfs.write("BAT0/capacity", "75\n");
  BatteryMonitor monitor(bus.connection("battery"), scheduler,
                         QString::fromStdString(sysfs.path()));
  std::vector<std::string> events;
  monitor.onEvent = [&](const BatteryPort::Event& event) { events.push_back(describe(event)); };
  monitor.start();
  ASSERT_TRUE(monitor.hasBattery());
  // The one pending entry is the next poll of the files; it has to be gone once UPower takes over.
  ASSERT_EQ(scheduler.pendingCount(), 1u);

  // UPower's display device has no battery yet: its word counts from now on, silently at
  // first, and the kernel's supplies are polled no more.
  ASSERT_TRUE(bus.startMock("upower", "org.freedesktop.UPower")) << bus.error().toStdString();
  ASSERT_TRUE(waitUntil([&] { return !monitor.hasBattery(); }));
  EXPECT_EQ(scheduler.pendingCount(), 0u);

  ASSERT_TRUE(setUpDisplayDevice(bus.connection("setup")));
  ASSERT_TRUE(waitUntil([&] { return monitor.hasBattery(); }));
  EXPECT_EQ(monitor.level(), 15);
  // UPower's first answer, no battery, was the silent one. The device set up afterwards is a later
  // reading, so its 15 % is reported at once.
  EXPECT_EQ(events, std::vector<std::string>{"low(15)"});
}

// UPower hung at start: its first reading is asked again until it answers, and counts as the
// first reading; the change that follows is an event.
TEST(BatteryMonitor, AUPowerHungAtStartIsReadOnceItGoesOnAndItsNextChangeIsAnEvent) {
  PrivateBus bus;
  MOCK_OR_SKIP(bus);
  ASSERT_TRUE(bus.startMock("upower", "org.freedesktop.UPower")) << bus.error().toStdString();
  const auto setup = bus.connection("setup");
  ASSERT_TRUE(setUpDisplayDevice(setup));
  HungService upower(setup, QStringLiteral("org.freedesktop.UPower"));
  // Hung only after the device is set up, because the setup calls themselves need an answer from
  // the mock.
  ASSERT_TRUE(upower.hang());
  ManualClock clock;
  ManualScheduler scheduler(clock);
  TempDir noSupplies;
  BatteryMonitor monitor(bus.connection("battery"), scheduler,
                         QString::fromStdString(noSupplies.path()));
  std::vector<std::string> events;
  monitor.onEvent = [&](const BatteryPort::Event& event) { events.push_back(describe(event)); };
  monitor.start();
  // The read goes unanswered (1 s); the next one is due.
  ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
  EXPECT_FALSE(monitor.hasBattery());

  ASSERT_TRUE(upower.resume());
  // Runs the retry that was left pending; without the advance the monitor would not ask again,
  // even though UPower now answers.
  scheduler.advance(1000);
  ASSERT_TRUE(waitUntil([&] { return monitor.hasBattery(); }));
  EXPECT_EQ(monitor.level(), 15);
  // The late answer is still the first reading, so its 15 % on battery raises no low event.
  EXPECT_TRUE(events.empty());

  ASSERT_TRUE(setDisplayDevice(setup, {{"State", uint(1)}, {"TimeToFull", qlonglong(1800)}}));
  ASSERT_TRUE(waitUntil([&] { return monitor.isPluggedIn(); }));
  EXPECT_EQ(events, std::vector<std::string>{"pluggedIn"});
}

TEST(BatteryMonitor, UPowersDisplayDeviceDrivesTheEvents) {
  PrivateBus bus;
  MOCK_OR_SKIP(bus);
  ASSERT_TRUE(bus.startMock("upower", "org.freedesktop.UPower")) << bus.error().toStdString();
  const auto setup = bus.connection("setup");
  const QString display = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
  ASSERT_TRUE(ok(call(setup, "org.freedesktop.UPower", "/org/freedesktop/UPower", kMock,
                      "SetupDisplayDevice",
                      {uint(2), uint(2), 15.0, 15.0, 100.0, 10.0, qlonglong(3600), qlonglong(0),
                       true, QString(), uint(1)})));
  ManualClock clock;
  ManualScheduler scheduler(clock);
  TempDir noSupplies;
  BatteryMonitor monitor(bus.connection("battery"), scheduler,
                         QString::fromStdString(noSupplies.path()));
  std::vector<std::string> events;
  monitor.onEvent = [&](const BatteryPort::Event& event) { events.push_back(describe(event)); };
  monitor.start();
  ASSERT_TRUE(waitUntil([&] { return monitor.hasBattery(); }));
  EXPECT_EQ(monitor.level(), 15);
  // The 3600 seconds to empty given above, in minutes.
  EXPECT_EQ(monitor.minutesRemaining(), 60);

  auto set = [&](const QVariantMap& properties) {
    return ok(call(setup, "org.freedesktop.UPower", "/org/freedesktop/UPower", kMock,
                   "SetDeviceProperties",
                   {QVariant::fromValue(QDBusObjectPath(display)), properties}));
  };
  // The first reading, 15, was silent, so 14 is the one that reports. Each level is awaited before
  // the next is set: two quick changes could be read as one, and the event would then be low(13).
  ASSERT_TRUE(set({{"Percentage", 14.0}}));
  ASSERT_TRUE(waitUntil([&] { return monitor.level() == 14; }));
  ASSERT_TRUE(set({{"Percentage", 13.0}}));
  ASSERT_TRUE(waitUntil([&] { return monitor.level() == 13; }));
  ASSERT_TRUE(set({{"State", uint(1)}, {"TimeToFull", qlonglong(1800)}}));
  ASSERT_TRUE(waitUntil([&] { return monitor.isPluggedIn(); }));
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(events, (std::vector<std::string>{"low(14)", "pluggedIn"}));
  // On mains the time comes from TimeToFull: 1800 / 60 = 30, not the 60 minutes to empty from
  // before.
  EXPECT_EQ(monitor.minutesRemaining(), 30);

  // UPower starts again, finding no battery; it says nothing until asked.
  bus.stopPrograms();
  // The new mock has no display battery set up, so the monitor has to notice the new owner of the
  // name and read again instead of keeping its 13 %.
  ASSERT_TRUE(bus.startMock("upower", "org.freedesktop.UPower")) << bus.error().toStdString();
  EXPECT_TRUE(waitUntil([&] { return !monitor.hasBattery(); }));
}

}  // namespace
