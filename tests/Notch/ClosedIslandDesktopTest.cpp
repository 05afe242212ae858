// The closed island of the real application on a private X server, fed through the real
// bridge: a finished agent shows its message in the island's wings for the message's time.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <nlohmann/json.hpp>

#include "Harness/DesktopTest.h"

namespace {

using nlohmann::json;

class ClosedIslandDesktop : public DesktopTest {
 protected:
  void SetUp() override { startApplication(); }

  // Sends one hook event through the bridge as Claude Code and waits for it to end.
  void send(const json& event) {
    ASSERT_TRUE(sendThroughBridge(QByteArray::fromStdString(event.dump())));
  }

};

// While shown, the message widens the closed island past the bare notch (x 620…820) and draws
// the green check in its trailing wing.
const QPoint kCheck(845, 12);
const QPoint kWideEdge(830, 22);

bool showsCheck(const QImage& screen) {
  if (screen.pixelColor(kWideEdge) != Qt::black) return false;
  for (int dy = -5; dy <= 5; ++dy) {
    for (int dx = -5; dx <= 5; ++dx) {
      const QColor c = screen.pixelColor(kCheck + QPoint(dx, dy));
      if (c.green() > 150 && c.red() < 120 && c != DesktopTest::kBelow) return true;
    }
  }
  return false;
}

TEST_F(ClosedIslandDesktop, AFinishedAgentShowsItsMessageThenTheIslandSettles) {
  const json base = {{"session_id", "done-1"}, {"cwd", "/tmp/site"}};
  json prompt = {{"hook_event_name", "UserPromptSubmit"}, {"prompt", "build it"}};
  prompt.update(base);
  send(prompt);
  json stop = {{"hook_event_name", "Stop"}, {"last_assistant_message", "Built."}};
  stop.update(base);
  send(stop);

  EXPECT_TRUE(waitUntil([&] { return showsCheck(bench.grabScreen()); }, kWait))
      << bench.applicationOutput().toStdString();
  // After its three seconds the message goes and the island shrinks to the bare notch.
  EXPECT_TRUE(waitUntil(
      [&] {
        const QImage screen = bench.grabScreen();
        return screen.pixelColor(kWideEdge) == kBelow && screen.pixelColor(720, 10) == Qt::black;
      },
      kWait));
}

}  // namespace
