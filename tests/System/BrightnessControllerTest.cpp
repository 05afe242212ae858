#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Harness/EventLoopWait.h"
#include "System/BrightnessController.h"
#include "System/KeyboardBacklight.h"
#include "SystemBusFixture.h"

using namespace SystemBus;

namespace {

std::string readTrimmed(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().trimmed().toStdString();
}

class BrightnessOverLogind : public ::testing::Test {
 protected:
  BrightnessOverLogind() : scheduler(clock) {}

  std::unique_ptr<BrightnessController> controller() {
    return std::make_unique<BrightnessController>(bus.connection("brightness"), clock, scheduler,
                                                  QString::fromStdString(sysfs.path()));
  }

  PrivateBus bus;
  TempDir sysfs;
  ManualClock clock;
  ManualScheduler scheduler;
};

TEST_F(BrightnessOverLogind, StepUpWritesTheSnappedLevelThroughTheSession) {
  MOCK_OR_SKIP(bus);
  writeBacklight(sysfs, "acpi_video0", "firmware", 816, 1600);  // 0.51
  writeBacklight(sysfs, "intel_backlight", "raw", 5, 10);
  ASSERT_TRUE(startLogind(bus, sysfs.path()));
  auto display = controller();

  EXPECT_TRUE(display->isPresent());
  EXPECT_EQ(display->adjust(0.0625f, true), 0.5625f);
  ASSERT_TRUE(waitUntil([&] { return readTrimmed(sysfs.file("acpi_video0/brightness")) == "900"; }));
  EXPECT_EQ(readTrimmed(sysfs.file("intel_backlight/brightness")), "5");
  EXPECT_EQ(display->level(), 0.5625f);
}

TEST_F(BrightnessOverLogind, PrefersFirmwareThenPlatformThenRaw) {
  writeBacklight(sysfs, "a_raw", "raw", 1, 10);
  writeBacklight(sysfs, "b_platform", "platform", 2, 10);
  EXPECT_EQ(SysfsBacklight(QString::fromStdString(sysfs.path())).read()->name, "b_platform");
  writeBacklight(sysfs, "c_firmware", "firmware", 3, 10);
  EXPECT_EQ(SysfsBacklight(QString::fromStdString(sysfs.path())).read()->name, "c_firmware");
  writeBacklight(sysfs, "c_firmware", "firmware", 3, 0);  // a maximum of 0 is no level
  EXPECT_EQ(SysfsBacklight(QString::fromStdString(sysfs.path())).read(), std::nullopt);
}

TEST_F(BrightnessOverLogind, NeverDarkensTheDisplayAndKeepsTheLevelWhenRefused) {
  MOCK_OR_SKIP(bus);
  writeBacklight(sysfs, "intel_backlight", "raw", 48, 1600);
  ASSERT_TRUE(startLogind(bus, sysfs.path()));
  auto display = controller();
  EXPECT_EQ(display->adjust(-0.0625f, true), 1.0f / 1600);
  ASSERT_TRUE(waitUntil([&] { return readTrimmed(sysfs.file("intel_backlight/brightness")) == "1"; }));

  // A session that refuses: nothing is reported as written.
  ASSERT_TRUE(ok(addMethod(bus.connection("setup"), "org.freedesktop.login1",
                           "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                           "SetBrightness", "ssu", "",
                           "raise dbus.exceptions.DBusException('no', name='org.test.Denied')")));
  // The write goes out without waiting; the level read back shows it was not applied.
  display->adjust(0.0625f, true);
  QTest::qWait(500);
  EXPECT_EQ(readTrimmed(sysfs.file("intel_backlight/brightness")), "1");
  EXPECT_EQ(display->level(), 1.0f / 1600);
}

// A backlight with nobody to write it: the keys stay with the system until logind turns up,
// and go back to it when logind refuses a write.
TEST_F(BrightnessOverLogind, TheKeysAreTakenOnlyWhileLogindCanWrite) {
  MOCK_OR_SKIP(bus);
  writeBacklight(sysfs, "intel_backlight", "raw", 800, 1600);
  auto display = controller();
  int changes = 0;
  display->onWritableChange = [&] { ++changes; };
  EXPECT_TRUE(display->isPresent());
  EXPECT_FALSE(display->canWrite());

  ASSERT_TRUE(startLogind(bus, sysfs.path()));
  ASSERT_TRUE(waitUntil([&] { return display->canWrite(); }));
  EXPECT_EQ(changes, 1);

  ASSERT_TRUE(ok(addMethod(bus.connection("setup"), "org.freedesktop.login1",
                           "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                           "SetBrightness", "ssu", "",
                           "raise dbus.exceptions.DBusException('no', name='org.test.Denied')")));
  // The write goes out without waiting; its refusal gives the keys back.
  display->adjust(0.0625f, true);
  EXPECT_TRUE(waitUntil([&] { return !display->canWrite(); }));
  EXPECT_EQ(changes, 2);

  // The session takes writes again (it became the active one): the level as it stands is
  // written 10 s after the refusal, and its answer brings the keys back.
  ASSERT_TRUE(ok(addMethod(bus.connection("setup"), "org.freedesktop.login1",
                           "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                           "SetBrightness", "ssu", "", "pass")));
  scheduler.advance(9000);
  QTest::qWait(300);
  EXPECT_FALSE(display->canWrite());
  scheduler.advance(1000);
  EXPECT_TRUE(waitUntil([&] { return display->canWrite(); }));
  EXPECT_EQ(changes, 3);
}

// One answer slower than the write waits for (a busy moment of logind) gives the keys back
// to the system for a while only: the level as it stands is written again later, and its
// prompt answer brings the keys back.
TEST_F(BrightnessOverLogind, AnAnswerTooSlowGivesTheKeysBackForAWhileOnly) {
  MOCK_OR_SKIP(bus);
  writeBacklight(sysfs, "intel_backlight", "raw", 800, 1600);
  ASSERT_TRUE(startLogind(bus, sysfs.path()));
  ASSERT_TRUE(ok(addMethod(bus.connection("setup"), "org.freedesktop.login1",
                           "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                           "SetBrightness", "ssu", "",
                           QString::fromStdString(
                               "import time\n"
                               "if not getattr(self, 'stalled', False):\n"
                               "    self.stalled = True\n"
                               "    time.sleep(3)\n"
                               "open('" + sysfs.path() +
                               "/' + args[1] + '/brightness', 'w').write(str(args[2]) + '\\n')"))));
  auto display = controller();
  int changes = 0;
  display->onWritableChange = [&] { ++changes; };
  ASSERT_TRUE(waitUntil([&] { return display->canWrite(); }, 30000));

  display->adjust(0.0625f, true);
  EXPECT_TRUE(waitUntil([&] { return !display->canWrite(); }, 30000));
  // Written late all the same, once logind is done.
  ASSERT_TRUE(waitUntil(
      [&] { return readTrimmed(sysfs.file("intel_backlight/brightness")) == "900"; }, 30000));
  scheduler.advance(10000);
  EXPECT_TRUE(waitUntil([&] { return display->canWrite(); }, 30000));
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(readTrimmed(sysfs.file("intel_backlight/brightness")), "900");
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(BrightnessOverLogind, WithoutABacklightTheKeysStayWithTheSystem) {
  auto display = controller();
  EXPECT_FALSE(display->isPresent());
  EXPECT_EQ(display->level(), std::nullopt);
  EXPECT_EQ(display->adjust(0.0625f, true), std::nullopt);
  // Nothing to read, so nothing wakes up to read it.
  display->schedulePoll(1.0);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// UPower's keyboard light, mocked with three hardware steps.
class KeyboardOverUPower : public ::testing::Test {
 protected:
  KeyboardOverUPower() : scheduler(clock) {}

  ::testing::AssertionResult startKeyboard(int max) {
    if (!bus.startPlainMock("org.freedesktop.UPower", kPath, kInterface, true)) {
      return ::testing::AssertionFailure() << bus.error().toStdString();
    }
    const auto setup = bus.connection("setup");
    const QString service = QStringLiteral("org.freedesktop.UPower");
    for (const auto& [name, in, out, code] :
         {std::tuple<QString, QString, QString, QString>{"GetMaxBrightness", "", "i",
                                                         QString("ret = %1").arg(max)},
          {"GetBrightness", "", "i", "ret = getattr(self, 'level', 1)"},
          {"SetBrightness", "i", "",
           "self.level = args[0]; self.EmitSignal('" + kInterface +
               "', 'BrightnessChanged', 'i', [args[0]])"}}) {
      auto result = ok(addMethod(setup, service, kPath, kInterface, name, in, out, code));
      if (!result) return result;
    }
    return ::testing::AssertionSuccess();
  }

  // UPower's answers go through a mock that a loaded machine may stall for seconds.
  static constexpr int kWait = 30000;
  const QString kPath = QStringLiteral("/org/freedesktop/UPower/KbdBacklight");
  const QString kInterface = QStringLiteral("org.freedesktop.UPower.KbdBacklight");
  PrivateBus bus;
  ManualClock clock;
  ManualScheduler scheduler;
};

TEST_F(KeyboardOverUPower, EveryPressMovesAtLeastOneHardwareStep) {
  MOCK_OR_SKIP(bus);
  ASSERT_TRUE(startKeyboard(3));
  KeyboardBacklight keyboard(bus.connection("keyboard"), clock, scheduler);
  // UPower is asked without waiting; the light is there once it has answered.
  ASSERT_TRUE(waitUntil([&] { return keyboard.isPresent(); }, kWait));
  EXPECT_EQ(keyboard.level(), 1.0f / 3);
  EXPECT_EQ(keyboard.adjust(0.015625f, true), 2.0f / 3);
  EXPECT_EQ(keyboard.adjust(0.0625f, true), 1.0f);
  EXPECT_EQ(keyboard.adjust(0.0625f, true), 1.0f);
  EXPECT_EQ(keyboard.level(), 1.0f);
}

TEST_F(KeyboardOverUPower, AQuickChangeByTheKeyboardItselfIsReported) {
  MOCK_OR_SKIP(bus);
  ASSERT_TRUE(startKeyboard(10));
  KeyboardBacklight keyboard(bus.connection("keyboard"), clock, scheduler);
  std::vector<float> reported;
  keyboard.onExternalChange = [&](float level) { reported.push_back(level); };
  keyboard.schedulePoll(1.0);
  scheduler.advance(1000);  // anchor at 0.1, once UPower has answered
  ASSERT_TRUE(waitUntil([&] { return keyboard.level().has_value(); }, kWait));
  clock.advance(300);
  // The firmware's own key: UPower says so at once.
  ASSERT_TRUE(ok(call(bus.connection("other"), "org.freedesktop.UPower", kPath, kInterface,
                      "SetBrightness", {5})));
  ASSERT_TRUE(waitUntil([&] { return !reported.empty(); }, kWait))
      << "the level last read: " << keyboard.level().value_or(-1);
  EXPECT_EQ(reported, std::vector<float>{0.5f});
}

// UPower answers the first question too late (a busy bus at login): the light is asked for
// again by itself, as nothing else reads it before it is found, and the keys follow it.
TEST_F(KeyboardOverUPower, AQuestionThatTimedOutIsAskedAgain) {
  MOCK_OR_SKIP(bus);
  ASSERT_TRUE(startKeyboard(3));
  ASSERT_TRUE(ok(addMethod(bus.connection("setup"), "org.freedesktop.UPower", kPath, kInterface,
                           "GetMaxBrightness", "", "i",
                           "import time\n"
                           "if not getattr(self, 'stalled', False):\n"
                           "    self.stalled = True\n"
                           "    time.sleep(6)\n"
                           "ret = 3")));
  KeyboardBacklight keyboard(bus.connection("keyboard"), clock, scheduler);
  int changes = 0;
  keyboard.onWritableChange = [&] { ++changes; };
  // As the application asks at start, before UPower has answered: no light yet, no polling.
  EXPECT_FALSE(keyboard.isPresent());
  EXPECT_EQ(keyboard.poller().interval(), 0);
  // Time passes; nothing but the light's own retries asks UPower.
  ASSERT_TRUE(waitUntil(
      [&] {
        scheduler.advance(250);
        return changes > 0;
      },
      kWait));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(keyboard.level(), 1.0f / 3);
  EXPECT_EQ(keyboard.poller().interval(), 1.0);
}

TEST_F(KeyboardOverUPower, WithoutUPowerThereIsNoKeyboardLight) {
  PRIVATE_BUS_OR_SKIP(bus);
  KeyboardBacklight keyboard(bus.connection("keyboard"), clock, scheduler);
  EXPECT_FALSE(keyboard.isPresent());
  EXPECT_EQ(keyboard.adjust(0.0625f, true), std::nullopt);
}

}  // namespace
