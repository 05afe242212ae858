// The lock state from logind and the screensavers, against python3-dbusmock peers on private
// buses standing in for the system and the session bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "Harness/EventLoopWait.h"
#include "Harness/PrivateBus.h"
#include "Platform/ScreenLockMonitor.h"

namespace {

const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kLogindName = QStringLiteral("org.freedesktop.login1");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kSaverName = QStringLiteral("org.freedesktop.ScreenSaver");

::testing::AssertionResult callMock(const QDBusConnection& bus, const QString& service,
                                    const QString& path, const QString& interface,
                                    const QString& method, const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  const QDBusMessage reply = QDBusConnection(bus).call(message, QDBus::Block, 20000);
  if (reply.type() == QDBusMessage::ReplyMessage) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << method.toStdString() << ": " << reply.errorMessage().toStdString();
}

class ScreenLockMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateBus::isMockInstalled()) GTEST_SKIP() << "python3-dbusmock is not installed";
    PRIVATE_BUS_OR_SKIP(system);
    PRIVATE_BUS_OR_SKIP(session);
  }

  std::unique_ptr<ScreenLockMonitor> monitor() {
    return std::make_unique<ScreenLockMonitor>(system.connection("monitor"),
                                               session.connection("monitor"));
  }

  // logind with two sessions: "c7", which logind resolves "auto" to, and "auto" itself as an
  // object of its own, so that following the wrong path misses every change.
  void startLogind() {
    ASSERT_TRUE(system.startMock("logind", kLogindName)) << system.error().toStdString();
    const QDBusConnection setup = system.connection("setup");
    for (const char* id : {"c7", "auto"}) {
      ASSERT_TRUE(callMock(setup, kLogindName, "/org/freedesktop/login1", kMockInterface,
                           "AddSession", {id, "seat0", uint(1000), "user", true}));
    }
    ASSERT_TRUE(callMock(setup, kLogindName, "/org/freedesktop/login1/session/auto", kMockInterface,
                         "UpdateProperties", {kSessionInterface, QVariantMap{{"Id", "c7"}}}));
  }
  ::testing::AssertionResult setLockedHint(const QVariant& value) {
    return callMock(system.connection("setup"), kLogindName, "/org/freedesktop/login1/session/c7",
                    kMockInterface, "UpdateProperties",
                    {kSessionInterface, QVariantMap{{"LockedHint", value}}});
  }

  // A screensaver at `path` whose GetActive answers the Python expression `answer`.
  void startScreenSaver(const QString& path, const QString& signature, const QString& answer) {
    ASSERT_TRUE(session.startPlainMock(kSaverName, path, kSaverName))
        << session.error().toStdString();
    ASSERT_TRUE(callMock(session.connection("setup"), kSaverName, path, kMockInterface, "AddMethod",
                         {kSaverName, "GetActive", "", signature, "ret = " + answer}));
  }
  ::testing::AssertionResult emitActiveChanged(const QString& path, const QString& signature,
                                               const QVariant& value) {
    return callMock(session.connection("setup"), kSaverName, path, kMockInterface, "EmitSignal",
                    {kSaverName, "ActiveChanged", signature, QVariantList{value}});
  }
  // The screensaver turns active as a real one does: GetActive answers the new state before
  // the change is signalled, so a monitor that asks late still learns it.
  ::testing::AssertionResult becomeActive(const QString& path) {
    const auto answered = callMock(session.connection("setup"), kSaverName, path, kMockInterface,
                                   "AddMethod", {kSaverName, "GetActive", "", "b", "ret = True"});
    return answered ? emitActiveChanged(path, "b", true) : answered;
  }

  PrivateBus system;
  PrivateBus session;
};

TEST_F(ScreenLockMonitorTest, FollowsLogindsLockedHintOfTheSessionItResolves) {
  ASSERT_NO_FATAL_FAILURE(startLogind());
  ASSERT_TRUE(setLockedHint(true));
  auto watched = monitor();
  QSignalSpy changes(watched.get(), &ScreenLockMonitor::lockedChanged);
  // Locked before we started: read at start.
  ASSERT_TRUE(waitUntil([&] { return watched->isLocked(); }));

  ASSERT_TRUE(setLockedHint(false));
  ASSERT_TRUE(waitUntil([&] { return !watched->isLocked(); }));
  ASSERT_TRUE(setLockedHint(true));
  ASSERT_TRUE(waitUntil([&] { return watched->isLocked(); }));
  EXPECT_EQ(changes.count(), 3);
}

TEST_F(ScreenLockMonitorTest, FollowsTheScreenSaversActiveState) {
  ASSERT_NO_FATAL_FAILURE(startScreenSaver("/org/freedesktop/ScreenSaver", "b", "True"));
  auto watched = monitor();
  ASSERT_TRUE(waitUntil([&] { return watched->isLocked(); }));

  ASSERT_TRUE(emitActiveChanged("/org/freedesktop/ScreenSaver", "b", false));
  ASSERT_TRUE(waitUntil([&] { return !watched->isLocked(); }));
  ASSERT_TRUE(emitActiveChanged("/org/freedesktop/ScreenSaver", "b", true));
  ASSERT_TRUE(waitUntil([&] { return watched->isLocked(); }));
}

// Nothing on either bus is not locked; a screensaver that starts later is heard.
TEST_F(ScreenLockMonitorTest, MissingServicesMeanUnlockedUntilOneAppears) {
  auto watched = monitor();
  QSignalSpy changes(watched.get(), &ScreenLockMonitor::lockedChanged);
  ASSERT_NO_FATAL_FAILURE(startScreenSaver("/ScreenSaver", "b", "False"));
  EXPECT_FALSE(watched->isLocked());
  ASSERT_TRUE(becomeActive("/ScreenSaver"));
  ASSERT_TRUE(waitUntil([&] { return watched->isLocked(); }));
  EXPECT_EQ(changes.count(), 1);
}

// Answers and signals of the wrong type change nothing. Each peer's messages arrive in order,
// so once its last valid change is seen, everything it sent before has been heard.
// A screensaver that turns active and back thousands of times (screensaver_storm.py) is told
// at a bounded rate: the first change at once, then at most one per settling period, ending in
// the state it ends in. Before, the island's indicators stopped and started with each signal.
TEST_F(ScreenLockMonitorTest, AStormOfChangesIsToldAtABoundedRate) {
  const QString sources = qEnvironmentVariable("TAMBERLYN_TEST_SOURCES");
  ASSERT_FALSE(sources.isEmpty()) << "run through ctest, which sets TAMBERLYN_TEST_SOURCES";
  auto watched = monitor();
  QSignalSpy changes(watched.get(), &ScreenLockMonitor::lockedChanged);
  QElapsedTimer storming;
  storming.start();
  ASSERT_TRUE(session.startProgram(
      "/usr/bin/python3", {sources + "/Platform/screensaver_storm.py", "--count", "4000"}, kSaverName))
      << session.error().toStdString();
  // Seen locked, and then the storm's last state: not locked.
  ASSERT_TRUE(waitUntil([&] { return changes.count() >= 2 && !watched->isLocked(); }));
  QTest::qWait(3 * ScreenLockMonitor::kSettleMs);
  EXPECT_FALSE(watched->isLocked());
  EXPECT_LE(changes.count(), storming.elapsed() / ScreenLockMonitor::kSettleMs + 2);
}

TEST_F(ScreenLockMonitorTest, MalformedAnswersChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(startLogind());
  ASSERT_NO_FATAL_FAILURE(startScreenSaver("/ScreenSaver", "s", "'yes'"));
  ASSERT_TRUE(setLockedHint("yes"));
  auto watched = monitor();
  QSignalSpy changes(watched.get(), &ScreenLockMonitor::lockedChanged);

  ASSERT_TRUE(emitActiveChanged("/ScreenSaver", "s", "true"));
  ASSERT_TRUE(emitActiveChanged("/ScreenSaver", "i", 1));
  ASSERT_TRUE(setLockedHint(1));
  ASSERT_TRUE(emitActiveChanged("/ScreenSaver", "b", false));
  ASSERT_TRUE(emitActiveChanged("/ScreenSaver", "b", true));
  ASSERT_TRUE(waitUntil([&] { return watched->isLocked(); }));
  // Had logind's "yes" or 1 been taken for locked, this would not unlock.
  ASSERT_TRUE(emitActiveChanged("/ScreenSaver", "b", false));
  ASSERT_TRUE(waitUntil([&] { return !watched->isLocked(); }));
  EXPECT_EQ(changes.count(), 2);
}

}  // namespace
