/*
 * Runs a Bluetooth monitor against a mocked BlueZ on a private bus and checks which devices it
 * lists, which it announces, and when. The fixture changes the mock over one connection while the
 * monitor listens on another, and announcements are gathered in a vector. Two kinds of time meet
 * here: bus traffic needs the real event loop, whereas the delay before an announcement and the
 * retries run on a manual scheduler. Tests therefore wait until a timer is pending before they
 * advance the clock; advancing earlier would move time past a timer not yet set. The last test
 * needs no bus and checks device symbols.
 */
#include <gtest/gtest.h>

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <functional>

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Harness/EventLoopWait.h"
#include "Notch/SymbolTable.h"
#include "System/BluetoothMonitor.h"
#include "SystemBusFixture.h"

using namespace SystemBus;

namespace {

using InterfaceMap = QMap<QString, QVariantMap>;

const QString kBluez = QStringLiteral("org.bluez");
const QString kBluezMock = QStringLiteral("org.bluez.Mock");
const QString kHeadphones = QStringLiteral("AA:BB:CC:DD:EE:01");
const QString kMouse = QStringLiteral("AA:BB:CC:DD:EE:02");

// Colons are not allowed in a D-Bus path, so AA:BB:CC:DD:EE:01 becomes
// /org/bluez/hci0/dev_AA_BB_CC_DD_EE_01. The copy is needed because replace changes the string it
// is called on.
QString devicePath(const QString& address) {
  return "/org/bluez/hci0/dev_" + QString(address).replace(':', '_');
}

// BlueZ with one adapter, headphones (Audio/Video class) and a mouse, both paired and not
// connected yet.
class BluetoothOverBlueZ : public ::testing::Test {
 protected:
  // QtDBus can put the nested map into a message only once its type is registered, so this has to
  // come before the first InterfacesAdded signal.
  BluetoothOverBlueZ() : scheduler(clock) { qDBusRegisterMetaType<InterfaceMap>(); }

  ::testing::AssertionResult startBlueZ() {
    if (!bus.startMock("bluez5", kBluez)) {
      return ::testing::AssertionFailure() << bus.error().toStdString();
    }
    setup = bus.connection("setup");
    // The adapter comes first, since the devices are added under hci0.
    auto result = ok(call(setup, kBluez, "/", kBluezMock, "AddAdapter", {"hci0", "laptop"}));
    // Bits 8 to 12 of the class hold the major class: 0x240404 gives 4, Audio/Video, and 0x002580
    // gives 5, a peripheral.
    for (const auto& [address, name, deviceClass, icon] :
         {std::tuple<QString, QString, uint, QString>{kHeadphones, "WH-1000 Headphones", 0x240404,
                                                      "audio-headphones"},
          {kMouse, "Mouse", 0x002580, "input-mouse"}}) {
      // On the first pass this checks the adapter, on the second the headphones' properties; the
      // mouse's own result is what the method returns.
      if (!result) return result;
      result = ok(call(setup, kBluez, "/", kBluezMock, "AddDevice", {"hci0", address, name}));
      if (!result) return result;
      result = ok(updateProperties(setup, kBluez, devicePath(address), "org.bluez.Device1",
                                   {{"Class", deviceClass}, {"Icon", icon}, {"Paired", true}}));
    }
    return result;
  }

  // BlueZ learns the device's battery: Battery1 appears on its object.
  ::testing::AssertionResult addBattery(const QString& address, int percent) {
    const QString path = devicePath(address);
    // BlueZ gives the percentage as a single byte, so the value is sent as uchar and not as int.
    const QVariantMap battery{{"Percentage", QVariant::fromValue(uchar(percent))}};
    auto result =
        ok(call(setup, kBluez, path, kMock, "AddProperties", {"org.bluez.Battery1", battery}));
    if (!result) return result;
    const InterfaceMap added{{"org.bluez.Battery1", battery}};
    // Sent by hand from the root object, where BlueZ's object manager lives; a monitor already
    // running learns of the new interface from this signal.
    return ok(call(
        setup, kBluez, "/", kMock, "EmitSignal",
        {"org.freedesktop.DBus.ObjectManager", "InterfacesAdded", "oa{sa{sv}}",
         QVariantList{QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(added)}}));
  }

  ::testing::AssertionResult setConnected(const QString& address, bool connected) {
    return ok(call(setup, kBluez, "/", kBluezMock, connected ? "ConnectDevice" : "DisconnectDevice",
                   {"hci0", address}));
  }

  // The monitor is returned without being started, so that a test can first change BlueZ or attach
  // a spy. Its callback holds the fixture, which outlives the test's local pointer.
  std::unique_ptr<BluetoothMonitor> monitor() {
    auto made = std::make_unique<BluetoothMonitor>(bus.connection("bluetooth"), scheduler);
    made->onConnect = [this](const BluetoothAudioDevice& device) { announced.push_back(device); };
    return made;
  }

  PrivateBus bus;
  // A connection that was never opened, replaced by startBlueZ; the helpers that use it work only
  // after that.
  QDBusConnection setup{QStringLiteral("none")};
  // Declared before the scheduler, which is built on it.
  ManualClock clock;
  ManualScheduler scheduler;
  std::vector<BluetoothAudioDevice> announced;
};

TEST_F(BluetoothOverBlueZ, HeadphonesConnectingAreAnnouncedOnceAfterTheDelay) {
  MOCK_OR_SKIP(bus);
  ASSERT_TRUE(startBlueZ());
  auto bluetooth = monitor();
  EXPECT_TRUE(bluetooth->isAuthorized());
  bluetooth->start();
  bluetooth->start();  // a second start registers nothing twice
  ASSERT_TRUE(addBattery(kHeadphones, 80));
  ASSERT_TRUE(setConnected(kHeadphones, true));
  ASSERT_TRUE(setConnected(kMouse, true));
  // Both devices get a timer, the mouse too: it is left out only when the delay is over, so a
  // pending timer does not yet mean an announcement.
  ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 2; }));
  EXPECT_TRUE(announced.empty());

  scheduler.advance(1500);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].name, "WH-1000 Headphones");
  EXPECT_EQ(announced[0].address, kHeadphones);
  EXPECT_EQ(announced[0].batterySummary(), 80);
  ASSERT_EQ(bluetooth->connected().size(), 1u);
  EXPECT_EQ(bluetooth->connected()[0], announced[0]);

  // The address as the sound server gives it finds the same record, without an announcement.
  EXPECT_EQ(bluetooth->connectedDevice("aa-bb-cc-dd-ee-01"), announced[0]);
  // The mouse is connected, but it is not an audio device, so a lookup by its address finds
  // nothing.
  EXPECT_EQ(bluetooth->connectedDevice(kMouse), std::nullopt);
  EXPECT_EQ(announced.size(), 1u);

  // A battery that drains is refreshed in the list.
  int changes = 0;
  bluetooth->onConnectedChange = [&] { ++changes; };
  ASSERT_TRUE(ok(updateProperties(setup, kBluez, devicePath(kHeadphones), "org.bluez.Battery1",
                                  {{"Percentage", QVariant::fromValue(uchar(60))}})));
  ASSERT_TRUE(waitUntil([&] { return bluetooth->connected()[0].batterySummary() == 60; }));
  // One change of the battery calls the handler once; the device stays in the list and is not
  // announced again.
  EXPECT_EQ(changes, 1);

  ASSERT_TRUE(setConnected(kHeadphones, false));
  ASSERT_TRUE(waitUntil([&] { return bluetooth->connected().empty(); }));
}

TEST_F(BluetoothOverBlueZ, HeadphonesGoneDuringTheDelayAreNotAnnounced) {
  MOCK_OR_SKIP(bus);
  ASSERT_TRUE(startBlueZ());
  auto bluetooth = monitor();
  bluetooth->start();
  ASSERT_TRUE(setConnected(kHeadphones, true));
  ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
  ASSERT_TRUE(setConnected(kHeadphones, false));
  // The disconnection has to cancel the timer by itself. Waiting for that before the advance also
  // keeps the test from running the timer while the signal is still on its way.
  ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 0; }));
  scheduler.advance(1500);
  EXPECT_TRUE(announced.empty());
  EXPECT_TRUE(bluetooth->connected().empty());
}

TEST_F(BluetoothOverBlueZ, DevicesConnectedBeforeStartAreListedSilently) {
  MOCK_OR_SKIP(bus);
  ASSERT_TRUE(startBlueZ());
  ASSERT_TRUE(setConnected(kHeadphones, true));
  ASSERT_TRUE(setConnected(kMouse, true));
  auto bluetooth = monitor();
  QSignalSpy changes(bluetooth.get(), &BluetoothMonitor::connectedChanged);
  bluetooth->start();
  bluetooth->start();
  // BlueZ's answer comes through the event loop.
  ASSERT_TRUE(waitUntil([&] { return changes.count() == 1; }));
  ASSERT_EQ(bluetooth->connected().size(), 1u);
  EXPECT_EQ(bluetooth->connected()[0].address, kHeadphones);
  // No Battery1 was added here, and a missing battery is no value rather than 0 %.
  EXPECT_EQ(bluetooth->connected()[0].batterySummary(), std::nullopt);
  // Well past the 1500 ms that bring an announcement in the other tests, so a delayed one would
  // have shown up.
  scheduler.advance(5000);
  EXPECT_TRUE(announced.empty());
}

TEST_F(BluetoothOverBlueZ, BlueZStartingLateIsFollowed) {
  MOCK_OR_SKIP(bus);
  auto bluetooth = monitor();
  // Without BlueZ on the bus the monitor is not authorized, yet start must still leave it watching
  // for the name.
  EXPECT_FALSE(bluetooth->isAuthorized());
  bluetooth->start();
  EXPECT_TRUE(bluetooth->connected().empty());

  ASSERT_TRUE(startBlueZ());
  ASSERT_TRUE(setConnected(kHeadphones, true));
  ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
  scheduler.advance(1500);
  ASSERT_EQ(announced.size(), 1u);
  ASSERT_EQ(bluetooth->connected().size(), 1u);
  EXPECT_EQ(bluetooth->connected()[0].address, kHeadphones);
}

// BlueZ hung at start with the headphones connected: the first read goes unanswered, and
// BlueZ is asked again, at growing intervals, until it answers; the headphones are then listed,
// silently.
TEST_F(BluetoothOverBlueZ, HeadphonesConnectedWhileBlueZHangsAtStartAreListedOnceItAnswers) {
  MOCK_OR_SKIP(bus);
  ASSERT_TRUE(startBlueZ());
  ASSERT_TRUE(setConnected(kHeadphones, true));
  // Only now, because adding and connecting the devices needs a BlueZ that answers.
  HungService bluez(setup, kBluez);
  ASSERT_TRUE(bluez.hang());
  auto bluetooth = monitor();
  bluetooth->start();
  // Each unanswered read (2 s) leaves the next one due.
  ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
  // The first retry is due after 1000 ms and goes unanswered as well; the one after it needs 2000
  // ms, hence the longer advance once BlueZ has resumed.
  scheduler.advance(1000);
  ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
  EXPECT_TRUE(bluetooth->connected().empty());

  ASSERT_TRUE(bluez.resume());
  scheduler.advance(2000);
  ASSERT_TRUE(waitUntil([&] { return bluetooth->connected().size() == 1; }));
  EXPECT_EQ(bluetooth->connected()[0].address, kHeadphones);
  // After an answer no further retry may stay pending.
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  scheduler.advance(60000);
  EXPECT_TRUE(announced.empty());
}

// Headphones at 70 % are listed; then BlueZ comes back (restarted, or adding the device's
// object again) with them paired but not connected: they leave the list, and are listed and
// announced again when they connect.
TEST_F(BluetoothOverBlueZ, HeadphonesNotConnectedWhenBlueZComesBackLeaveTheList) {
  MOCK_OR_SKIP(bus);
  const std::vector<std::pair<const char*, std::function<::testing::AssertionResult()>>> ways = {
      {"restarted",
       [&] {
         bus.stopPrograms();
         // The new mock pairs the devices but connects none, which is the state the monitor has to
         // find.
         return startBlueZ();
       }},
      {"object added again", [&] {
         // Only the signal is sent. It carries a complete Device1 with Connected false, and the
         // monitor must take that over the record it already holds.
         const InterfaceMap added{{"org.bluez.Device1",
                                   {{"Address", kHeadphones},
                                    {"Name", "WH-1000 Headphones"},
                                    {"Class", uint(0x240404)},
                                    {"Paired", true},
                                    {"Connected", false}}}};
         return ok(call(setup, kBluez, "/", kMock, "EmitSignal",
                        {"org.freedesktop.DBus.ObjectManager", "InterfacesAdded", "oa{sa{sv}}",
                         QVariantList{QVariant::fromValue(QDBusObjectPath(devicePath(kHeadphones))),
                                      QVariant::fromValue(added)}}));
       }}};
  for (const auto& [way, comeBack] : ways) {
    SCOPED_TRACE(way);
    // Ends the mock left by the previous way, so each round starts from a fresh BlueZ and an empty
    // list of announcements.
    bus.stopPrograms();
    announced.clear();
    ASSERT_TRUE(startBlueZ());
    ASSERT_TRUE(addBattery(kHeadphones, 70));
    auto bluetooth = monitor();
    bluetooth->start();
    ASSERT_TRUE(setConnected(kHeadphones, true));
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
    scheduler.advance(1500);
    ASSERT_EQ(bluetooth->connected().size(), 1u);
    EXPECT_EQ(bluetooth->connected()[0].batterySummary(), 70);

    ASSERT_TRUE(comeBack());
    EXPECT_TRUE(waitUntil([&] { return bluetooth->connected().empty(); }));

    ASSERT_TRUE(setConnected(kHeadphones, true));
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
    scheduler.advance(1500);
    // One from the first connection and one from the return: leaving the list also makes a device
    // new again, so it is announced a second time.
    EXPECT_EQ(announced.size(), 2u);
    ASSERT_EQ(bluetooth->connected().size(), 1u);
    EXPECT_EQ(bluetooth->connected()[0].address, kHeadphones);
  }
}

// Every kind of device the monitor can report has a symbol the views can draw (an unknown
// name would draw a question mark).
TEST(BluetoothAudioDeviceSymbol, EveryKindIsDrawable) {
  for (const char* name : {"AirPods", "AirPods Pro", "AirPods Max", "Beats Studio", "HomePod",
                           "Desk Speaker", "WH-1000XM4 Headphones", "Bluetooth device"}) {
    // Only the name is set, so it alone has to lead to a symbol that can be drawn.
    const QString symbol = BluetoothAudioDevice{.name = name}.symbol();
    EXPECT_TRUE(SymbolTable::contains(symbol)) << name << " draws " << symbol.toStdString();
  }
}

}  // namespace
