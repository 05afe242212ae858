// The real application's island while a screen locker (i3lock, a full-screen unmanaged window
// that grabs the keyboard and pointer) is up, with no window manager, under openbox and
// under i3: an agent's permission request that comes meanwhile is never shown over the
// locked screen, and once the locker is gone the island shows it and Allow answers it. While
// the desktop says the screen is locked (its screensaver is active), the island is not
// raised over anything either.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Harness/BenchProcess.h"
#include "Harness/DesktopTest.h"

namespace {

using WindowManager = XvfbBench::WindowManager;

const QColor kLocked(255, 0, 0);
// Where the island is drawn, closed or open (DesktopTest's layout), and the request card's
// Allow once it is open.
const QRect kIslandArea(380, 0, 680, 260);
const QPoint kAllowButton(978, 194);

class LockedScreenTest : public DesktopTest {
 protected:
  using DesktopTest::DesktopTest;

  void TearDown() override {
    if (bridge && bridge->state() != QProcess::NotRunning) {
      bridge->kill();
      bridge->waitForFinished(10000);
    }
  }

  // Sends a Bash permission request through the real bridge; it waits for the answer.
  void ask(const std::string& session) {
    const nlohmann::json event = {{"hook_event_name", "PermissionRequest"},
                                  {"session_id", session},
                                  {"cwd", "/tmp"},
                                  {"tool_name", "Bash"},
                                  {"tool_input", {{"command", "make install"}}}};
    bridge = startBridge(QByteArray::fromStdString(event.dump()));
    ASSERT_TRUE(bridge);
  }

  // Waits until the island has opened for the request, wherever it is stacked: its window
  // grows to the open island's size and the drawing comes to rest.
  void waitForOpenIsland() {
    const uint32_t island = bench.waitForWindow("^Tamberlyn$", XvfbBench::WindowMatch::byName);
    ASSERT_NE(island, 0u);
    ASSERT_TRUE(waitUntil([&] { return bench.windowGeometry(island).height() >= 200; }, kWait))
        << keep("request");
    ASSERT_TRUE(waitForStill(kIslandArea));
  }

  // Whether the whole of the island's area shows `colour`.
  bool islandAreaShows(const QColor& colour) const {
    return count(kIslandArea, colour, 0) == kIslandArea.width() * kIslandArea.height();
  }

  // Waits for the open island with the request over the window below, clicks Allow and
  // checks that the bridge hands the answer to the agent.
  void allow() {
    ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}, {{1035, 100}, kIsland}}))
        << keep("unlocked");
    ASSERT_TRUE(waitForButtonAt(kAllowButton, 200)) << keep("unlocked-allow");
    ASSERT_TRUE(bench.click(kAllowButton));
    ASSERT_TRUE(bridge->waitForFinished(kWait)) << "the bridge still waits";
    EXPECT_EQ(bridge->exitCode(), 0);
    EXPECT_EQ(bridge->readAllStandardOutput().trimmed().toStdString(),
              R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},)"
              R"("hookEventName":"PermissionRequest"}})");
  }

  std::unique_ptr<QProcess> bridge;
};

class ScreenLockerDesktop : public LockedScreenTest,
                            public ::testing::WithParamInterface<WindowManager> {
 protected:
  ScreenLockerDesktop() : LockedScreenTest({.compositor = true, .windowManager = GetParam()}) {}
};

TEST_P(ScreenLockerDesktop, ARequestWaitsUnderTheLockerAndIsAnsweredAfter) {
  if (!XvfbBench::isInstalled(GetParam())) GTEST_SKIP() << XvfbBench::name(GetParam());
  if (QStandardPaths::findExecutable("i3lock").isEmpty()) GTEST_SKIP() << "i3lock is missing";
  ASSERT_NO_FATAL_FAILURE(startApplication());

  // -n: stays in the foreground, ended with the bench process; -u: no unlock indicator.
  auto locker = std::make_unique<BenchProcess>(
      QStringLiteral("i3lock"), QStringList{"-n", "-u", "-c", "ff0000"}, bench.environment());
  ASSERT_TRUE(locker->waitForStarted());
  const uint32_t lockerWindow = bench.waitForWindow("^i3lock$");
  ASSERT_NE(lockerWindow, 0u);
  ASSERT_TRUE(waitForScreen({{{720, 10}, kLocked}, {{720, 300}, kLocked}})) << keep("locking");

  ASSERT_NO_FATAL_FAILURE(ask("locked-1"));
  ASSERT_NO_FATAL_FAILURE(waitForOpenIsland());
  EXPECT_TRUE(islandAreaShows(kLocked)) << keep("locked-request");
  const uint32_t island = bench.waitForWindow("^Tamberlyn$", XvfbBench::WindowMatch::byName);
  EXPECT_LT(bench.stackingIndex(island), bench.stackingIndex(lockerWindow));
  EXPECT_EQ(bridge->state(), QProcess::Running);

  locker.reset();
  allow();
}

// Started while the locker is up, the application's island is made under it (a new window
// lies above all others, and with a compositor the locker does not notice) and shows once the
// locker is gone.
TEST_P(ScreenLockerDesktop, AnIslandMadeWhileLockedStaysUnderTheLocker) {
  if (!XvfbBench::isInstalled(GetParam())) GTEST_SKIP() << XvfbBench::name(GetParam());
  if (QStandardPaths::findExecutable("i3lock").isEmpty()) GTEST_SKIP() << "i3lock is missing";
  XVFB_BENCH_OR_SKIP(bench);
  BenchWindow desk(bench, QRect(0, 0, 1440, 900), kBelow);
  ASSERT_TRUE(waitUntil([&] { return desk.isViewable(); }, kWait));
  auto locker = std::make_unique<BenchProcess>(
      QStringLiteral("i3lock"), QStringList{"-n", "-u", "-c", "ff0000"}, bench.environment());
  ASSERT_TRUE(locker->waitForStarted());
  const uint32_t lockerWindow = bench.waitForWindow("^i3lock$");
  ASSERT_NE(lockerWindow, 0u);
  ASSERT_TRUE(waitForScreen({{{720, 10}, kLocked}})) << keep("locking");

  ASSERT_NO_FATAL_FAILURE(startApplication({.below = QColor(), .waitForIsland = false}));
  const uint32_t island = bench.waitForWindow("^Tamberlyn$", XvfbBench::WindowMatch::byName);
  ASSERT_NE(island, 0u);
  EXPECT_LT(bench.stackingIndex(island), bench.stackingIndex(lockerWindow));
  ASSERT_TRUE(waitForStill(kIslandArea));
  EXPECT_TRUE(islandAreaShows(kLocked)) << keep("made-while-locked");

  locker.reset();
  EXPECT_TRUE(waitForScreen({{{720, 10}, kIsland}, {{720, 300}, kBelow}})) << keep("made-unlocked");
}

INSTANTIATE_TEST_SUITE_P(, ScreenLockerDesktop,
                         ::testing::Values(WindowManager::none, WindowManager::openbox,
                                           WindowManager::i3),
                         [](const auto& info) {
                           const std::string name = XvfbBench::name(info.param);
                           return name == "none" ? std::string("NoWindowManager") : name;
                         });

// The screensaver says the screen is locked while a window is mapped over the island and a
// request comes: the island stays below that window until the screensaver ends.
class SaidLockedDesktop : public LockedScreenTest {
 protected:
  SaidLockedDesktop() : LockedScreenTest({.compositor = true}) {}

  // Calls `method` of the mocked screensaver's own interface.
  QDBusMessage callMock(const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        kSaver, kSaverPath, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    message.setArguments(arguments);
    return bus.connection("setup").call(message, QDBus::Block, 20000);
  }

  const QString kSaver = QStringLiteral("org.freedesktop.ScreenSaver");
  const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
  PrivateBus bus;
};

TEST_F(SaidLockedDesktop, TheIslandIsNotRaisedWhileTheScreenIsSaidLocked) {
  if (!XvfbBench::isXvfbInstalled()) GTEST_SKIP() << "Xvfb is missing";
  if (!PrivateBus::isMockInstalled()) GTEST_SKIP() << "python3-dbusmock is not installed";
  PRIVATE_BUS_OR_SKIP(bus);
  ASSERT_TRUE(bus.startPlainMock(kSaver, kSaverPath, kSaver)) << bus.error().toStdString();
  // The screen is locked from the start.
  ASSERT_EQ(callMock("AddMethod", {kSaver, "GetActive", "", "b", "ret = True"}).type(),
            QDBusMessage::ReplyMessage);
  ASSERT_NO_FATAL_FAILURE(startApplication({.environment = busEnvironment(bus)}));
  // The application has asked, and the answer is on its way before anything is mapped.
  ASSERT_TRUE(waitUntil(
      [&] {
        const QDBusMessage calls = callMock("GetMethodCalls", {"GetActive"});
        return calls.type() == QDBusMessage::ReplyMessage && !calls.arguments().isEmpty() &&
               !qdbus_cast<QVariantList>(calls.arguments().constFirst()).isEmpty();
      },
      kWait));

  const QColor over(40, 60, 200);
  BenchWindow window(bench, QRect(0, 0, 1440, 900), over);
  window.sync();
  ASSERT_NO_FATAL_FAILURE(ask("said-locked-1"));
  ASSERT_NO_FATAL_FAILURE(waitForOpenIsland());
  EXPECT_TRUE(islandAreaShows(over)) << keep("said-locked-request");

  ASSERT_EQ(callMock("EmitSignal", {kSaver, "ActiveChanged", "b", QVariantList{false}}).type(),
            QDBusMessage::ReplyMessage);
  allow();
}

}  // namespace
