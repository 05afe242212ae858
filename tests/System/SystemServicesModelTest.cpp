// The application model with the real battery, Bluetooth and brightness services, each
// talking to mocked system services on a private bus.
#include <gtest/gtest.h>

#include <QDBusMetaType>
#include <QDBusObjectPath>

#include "App/ModelFixture.h"
#include "Notch/MessageWings.h"
#include "Harness/EventLoopWait.h"
#include "System/BatteryMonitor.h"
#include "System/BluetoothMonitor.h"
#include "System/BrightnessController.h"
#include "SystemBusFixture.h"

using namespace SystemBus;

namespace {

// The model is built by startModel() rather than by the constructor, so a test can first put up
// its mocks and sysfs files. Members go away in reverse order: `model` is declared last and so is
// destroyed before the scheduler, clock, preferences and bus that it and its services were given.
class SystemServicesModel : public ::testing::Test {
 protected:
  SystemServicesModel() : scheduler(clock) {
    prefs = std::make_unique<Preferences>(QString::fromStdString(dir.file("prefs.conf")));
    defaults = std::make_unique<QSettings>(QString::fromStdString(dir.file("defaults.conf")),
                                           QSettings::IniFormat);
  }

  // Everything but the system services is a fake; those talk to `system`.
  AppModel& startModel() {
    ModelServices services;
    services.prefs = prefs.get();
    services.defaults = defaults.get();
    services.clock = &clock;
    services.scheduler = &scheduler;
    services.agents = std::make_unique<FakeStore>(log);
    services.usage = std::make_unique<FakeUsage>(log);
    services.installation = std::make_unique<FakeRounds>(log);
    auto monitor = std::make_unique<BatteryMonitor>(system.connection("battery"), scheduler,
                                                    QString::fromStdString(sysfs.path()));
    // The raw pointer is taken before the move below, after which `monitor` is null. It lets a
    // test read the level directly, and it is good only as long as the model keeps the monitor.
    battery = monitor.get();
    services.battery = std::move(monitor);
    services.bluetooth =
        std::make_unique<BluetoothMonitor>(system.connection("bluetooth"), scheduler);
    services.brightness = std::make_unique<BrightnessController>(
        system.connection("brightness"), clock, scheduler, QString::fromStdString(sysfs.path()));
    // Cues are recorded in order instead of played, and count() reads them. The lambda holds
    // `this`, so `cues` has to outlive the model, which the member order ensures.
    services.playCue = [this](SoundEngine::Cue cue) { cues.push_back(cue); };
    services.isTrusted = [] { return false; };
    model = std::make_unique<AppModel>(std::move(services));
    model->setNotch(notch);
    model->start();
    return *model;
  }

  int count(SoundEngine::Cue cue) const { return int(std::count(cues.begin(), cues.end(), cue)); }

  PrivateBus system;
  TempDir dir;
  TempDir sysfs;
  std::unique_ptr<Preferences> prefs;
  std::unique_ptr<QSettings> defaults;
  ManualClock clock;
  ManualScheduler scheduler;
  CallLog log;
  std::vector<SoundEngine::Cue> cues;
  std::shared_ptr<FakeNotch> notch = std::make_shared<FakeNotch>();
  // Not owned; null until startModel() has run.
  BatteryMonitor* battery = nullptr;
  std::unique_ptr<AppModel> model;
};

TEST_F(SystemServicesModel, BatteryDroppingBelowTwentyAndThePlugShowTheirMessages) {
  MOCK_OR_SKIP(system);
  ASSERT_TRUE(system.startMock("upower", "org.freedesktop.UPower"));
  const auto setup = system.connection("setup");
  // D-Bus signatures are strict, so each number has its exact type: uint goes out as `u`, double
  // as `d` and qlonglong as `x`. The display device starts at 15 % in state 2, which is
  // discharging in UPower.
  ASSERT_TRUE(ok(call(setup, "org.freedesktop.UPower", "/org/freedesktop/UPower", kMock,
                      "SetupDisplayDevice",
                      {uint(2), uint(2), 15.0, 15.0, 100.0, 10.0, qlonglong(3600), qlonglong(0),
                       true, QString(), uint(1)})));
  // The path is wrapped as a QDBusObjectPath so that it is sent as type `o`; a plain string would
  // go out as `s`.
  auto set = [&](const QVariantMap& properties) {
    return ok(call(
        setup, "org.freedesktop.UPower", "/org/freedesktop/UPower", kMock, "SetDeviceProperties",
        {QVariant::fromValue(QDBusObjectPath("/org/freedesktop/UPower/devices/DisplayDevice")),
         properties}));
  };
  AppModel& app = startModel();
  // Starting at 15 % raises nothing by itself; the message comes with the drop to 14 below.
  EXPECT_FALSE(app.transient());

  ASSERT_TRUE(set({{"Percentage", 14.0}}));
  ASSERT_TRUE(waitUntil([&] { return app.transient().has_value(); }));
  EXPECT_EQ(app.transient()->message(), "Low battery");
  EXPECT_EQ(app.transient()->batteryLevel(), 14);
  // A further drop while the message is up. Waiting for the monitor to hold 13 makes sure that
  // this level was taken before the plug goes in, so the one low-battery cue counted at the end
  // covers both drops.
  ASSERT_TRUE(set({{"Percentage", 13.0}}));
  ASSERT_TRUE(waitUntil([&] { return battery->level() == 13; }));
  ASSERT_TRUE(set({{"State", uint(1)}}));
  // The wait reads transient() without checking that it holds a value, so it relies on the
  // low-battery message still being up; nothing advances the manual scheduler in this test.
  ASSERT_TRUE(waitUntil([&] { return app.transient()->message() == "Charging"; }));
  EXPECT_EQ(app.transient()->batteryLevel(), 13);
  EXPECT_EQ(count(SoundEngine::Cue::lowBattery), 1);
  EXPECT_EQ(count(SoundEngine::Cue::charging), 1);
}

TEST_F(SystemServicesModel, HeadphonesConnectingAreAnnouncedWithTheirBatteryRing) {
  MOCK_OR_SKIP(system);
  // QtDBus can carry this nested map, `a{sa{sv}}` on the bus, only once its type is registered, so
  // this comes before the first call.
  qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
  ASSERT_TRUE(system.startMock("bluez5", "org.bluez"));
  const auto setup = system.connection("setup");
  // Has to match the adapter and address given to AddDevice below: the colons of the address
  // become underscores.
  const QString path = QStringLiteral("/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01");
  ASSERT_TRUE(ok(call(setup, "org.bluez", "/", "org.bluez.Mock", "AddAdapter", {"hci0", "pc"})));
  ASSERT_TRUE(ok(call(setup, "org.bluez", "/", "org.bluez.Mock", "AddDevice",
                      {"hci0", "AA:BB:CC:DD:EE:01", "Studio Headphones"})));
  ASSERT_TRUE(ok(updateProperties(setup, "org.bluez", path, "org.bluez.Device1",
                                  {{"Icon", "audio-headphones"}})));
  // The percentage is a uchar because QtDBus sends that as a byte, `y`; a plain 70 would go out as
  // an int.
  ASSERT_TRUE(ok(
      call(setup, "org.bluez", path, kMock, "AddProperties",
           {"org.bluez.Battery1", QVariantMap{{"Percentage", QVariant::fromValue(uchar(70))}}})));
  AppModel& app = startModel();
  // Taken after the start, so that the wait below looks for a timer beyond those already pending.
  const size_t timers = scheduler.pendingCount();

  ASSERT_TRUE(ok(call(setup, "org.bluez", "/", "org.bluez.Mock", "ConnectDevice",
                      {"hci0", "AA:BB:CC:DD:EE:01"})));
  // The announcement waits 1.5 s on the model's timers.
  ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() > timers; }));
  // 1400 ms is just short of the delay and the next 100 ms reach it exactly, so both sides of the
  // limit are checked.
  scheduler.advance(1400);
  EXPECT_FALSE(app.transient());
  scheduler.advance(100);
  ASSERT_TRUE(app.transient());
  ASSERT_TRUE(app.transient()->device());
  EXPECT_EQ(app.transient()->device()->name, "Studio Headphones");
  const auto ring = MessageWings::trailing(*app.transient(), clock.now());
  EXPECT_EQ(ring.kind, MessageWings::Trailing::Kind::ring);
  EXPECT_EQ(ring.ring, 70);
  // Ten more seconds give a repeated announcement time to play its cue, so the count of one means
  // it came once.
  scheduler.advance(10000);
  EXPECT_EQ(count(SoundEngine::Cue::deviceConnected), 1);
}

TEST_F(SystemServicesModel, AQuickBrightnessChangeElsewhereShowsTheLevel) {
  // A bus without mocks is enough here: the test changes the level only through the files in
  // `sysfs`.
  PRIVATE_BUS_OR_SKIP(system);
  writeBacklight(sysfs, "intel_backlight", "raw", 816, 1600);
  AppModel& app = startModel();
  scheduler.advance(1000);  // the first poll takes the level
  writeBacklight(sysfs, "intel_backlight", "raw", 900, 1600);
  scheduler.advance(1000);  // a step after a quiet second: polling gets fast, no message
  scheduler.advance(100);   // steady: the anchor follows
  EXPECT_FALSE(app.transient());
  // From 900 to 1000 of 1600 is a step from 0.5625 to 0.625, seen by a single fast poll; the
  // message carries the new level, 1000 / 1600 = 0.625.
  writeBacklight(sysfs, "intel_backlight", "raw", 1000, 1600);
  scheduler.advance(100);
  ASSERT_TRUE(app.transient());
  EXPECT_EQ(app.transient()->kind(), TransientActivity::Kind::brightness);
  EXPECT_FLOAT_EQ(app.transient()->level(), 0.625f);
}

}  // namespace
