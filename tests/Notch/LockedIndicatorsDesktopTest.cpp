// The real application on a private X server while an agent works: the closed island's
// indicators stop drawing while the screensaver is active and move again once it ends.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <nlohmann/json.hpp>

#include "Harness/DesktopTest.h"

namespace {

using nlohmann::json;

const QString kSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// The closed island with its wings, where the working agent's indicators are drawn.
const QRect kIslandArea(520, 0, 400, 40);

class LockedIndicatorsDesktop : public DesktopTest {
 protected:
  // Sends one hook event through the bridge as Claude Code and waits for it to end.
  void send(const json& event) {
    ASSERT_TRUE(sendThroughBridge(QByteArray::fromStdString(event.dump())));
  }

  bool callSaver(const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        kSaver, kSaverPath, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    message.setArguments(arguments);
    QDBusConnection connection = bus.connection("setup");
    return connection.call(message, QDBus::Block, 20000).type() == QDBusMessage::ReplyMessage;
  }
  bool setActive(bool active) {
    return callSaver("EmitSignal", {kSaver, "ActiveChanged", "b", QVariantList{active}});
  }

  // Whether the island's drawing changes within a few grabs.
  bool moves() {
    return waitUntil(
        [&, first = bench.grabScreen().copy(kIslandArea)] {
          QTest::qWait(100);
          return bench.grabScreen().copy(kIslandArea) != first;
        },
        10000);
  }

  PrivateBus bus;
};

TEST_F(LockedIndicatorsDesktop, AWorkingAgentsIndicatorsStopWhileTheScreenIsLocked) {
  if (!XvfbBench::isXvfbInstalled()) GTEST_SKIP() << "Xvfb is missing";
  if (!PrivateBus::isMockInstalled()) GTEST_SKIP() << "python3-dbusmock is not installed";
  PRIVATE_BUS_OR_SKIP(bus);
  ASSERT_TRUE(bus.startPlainMock(kSaver, kSaverPath, kSaver)) << bus.error().toStdString();
  ASSERT_TRUE(callSaver("AddMethod", {kSaver, "GetActive", "", "b", "ret = False"}));
  ASSERT_NO_FATAL_FAILURE(startApplication({.environment = busEnvironment(bus)}));

  json prompt = {{"hook_event_name", "UserPromptSubmit"},
                 {"prompt", "build it"},
                 {"session_id", "work-1"},
                 {"cwd", "/tmp/site"}};
  ASSERT_NO_FATAL_FAILURE(send(prompt));
  ASSERT_TRUE(moves()) << bench.applicationOutput().toStdString();

  ASSERT_TRUE(setActive(true));
  ASSERT_TRUE(waitForStill(kIslandArea)) << bench.applicationOutput().toStdString();
  // Still for longer than several of the indicators' steps.
  const QImage locked = bench.grabScreen().copy(kIslandArea);
  for (int i = 0; i < 5; ++i) {
    QTest::qWait(200);
    EXPECT_EQ(bench.grabScreen().copy(kIslandArea), locked) << i;
  }

  ASSERT_TRUE(setActive(false));
  EXPECT_TRUE(moves()) << bench.applicationOutput().toStdString();
}

}  // namespace
