// The real application's island on a private X server: where it is drawn, how it answers the
// pointer, what it lets through, and its opening for an agent's permission request.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <nlohmann/json.hpp>
#include <ostream>

#include "Harness/DesktopTest.h"

namespace {

// A 1440 × 900 screen with no top panel and a 200-point notch: the closed island spans
// x 620…820 (its body 626…814) and y 0…26; opened it spans x 386…1054 (body 400…1040).
// Run with and without the compositing manager.
class IslandDesktop : public DesktopTest, public ::testing::WithParamInterface<bool> {
 protected:
  IslandDesktop() : DesktopTest({.compositor = GetParam()}) {}

  void SetUp() override { startApplication(); }
};

// The closed island is drawn centred at the top at the notch width and nothing else of its
// window shows; the pointer grows it, and a click opens it 668 points wide.
TEST_P(IslandDesktop, DrawsTheIslandAndOpensItOnAClick) {
  EXPECT_TRUE(waitForScreen({{{630, 20}, kIsland},
                             {{810, 20}, kIsland},
                             {{622, 20}, kBelow},  // beside the body, below the flare
                             {{610, 5}, kBelow},
                             {{720, 30}, kBelow},
                             {{400, 100}, kBelow},  // the rest of the island's window
                             {{1000, 500}, kBelow}}));

  ASSERT_TRUE(bench.movePointer({720, 10}));
  // Hovering: 218 × 31 points, its body 617…823.
  EXPECT_TRUE(waitForScreen({{{619, 20}, kIsland}, {{720, 29}, kIsland}, {{720, 34}, kBelow}}));

  ASSERT_TRUE(bench.click({720, 10}));
  // Open, 668 wide: its content is inset from the island's edges.
  EXPECT_TRUE(waitForScreen({{{405, 100}, kIsland},
                             {{1035, 100}, kIsland},
                             {{380, 100}, kBelow},
                             {{1060, 100}, kBelow},
                             {{720, 400}, kBelow}}));
}

// A click beside the island goes to the window below and closes the open island.
TEST_P(IslandDesktop, LetsClicksBesideTheIslandThrough) {
  ASSERT_TRUE(bench.click({720, 300}));  // in the island's window, away from the island
  ASSERT_TRUE(below->waitForPresses(1));
  EXPECT_EQ(below->presses()[0].rootPosition, QPoint(720, 300));

  ASSERT_TRUE(bench.click({720, 10}));
  ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}}));
  EXPECT_EQ(below->presses().size(), 1);  // the island took that one
  ASSERT_TRUE(bench.click({720, 400}));
  ASSERT_TRUE(below->waitForPresses(2));
  EXPECT_TRUE(waitForScreen({{{405, 100}, kBelow}, {{720, 10}, kIsland}}));
}

// An agent's permission request through the real bridge opens the island by itself.
TEST_P(IslandDesktop, OpensForAPermissionRequest) {
  const nlohmann::json event = {{"hook_event_name", "PermissionRequest"},
                                {"session_id", "island-1"},
                                {"cwd", "/tmp"},
                                {"tool_name", "Bash"},
                                {"tool_input", {{"command", "ls"}}}};
  const auto bridge = startBridge(QByteArray::fromStdString(event.dump()));
  ASSERT_TRUE(bridge);

  // The agents tab with the request's card, inset from the island's edges.
  EXPECT_TRUE(waitForScreen({{{405, 100}, kIsland}, {{405, 150}, kIsland}, {{720, 400}, kBelow}}))
      << bench.applicationOutput().toStdString();
  // The bridge still waits for the answer.
  EXPECT_EQ(bridge->state(), QProcess::Running);
  bridge->kill();
  bridge->waitForFinished(10000);
}

INSTANTIATE_TEST_SUITE_P(, IslandDesktop, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Composited" : "Plain"; });

}  // namespace
