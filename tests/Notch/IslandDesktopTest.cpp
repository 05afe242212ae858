// The real application's island on a private X server: where it is drawn, how it answers the
// pointer, what it lets through, and its opening for an agent's permission request.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QFile>
#include <QProcess>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

// The runs of the island along the row at `y` of `image`, as [first, last] screen columns:
// what is not the green window below (nor that green under the open island's shadow); `left`
// is the image's first column on the screen.
std::vector<std::pair<int, int>> islandRuns(const QImage& image, int y, int left) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < image.width(); ++x) {
    const QColor colour = image.pixelColor(x, y);
    if (colour.green() - colour.red() > 50 && colour.green() - colour.blue() > 25) continue;
    if (!runs.empty() && runs.back().second == left + x - 1) {
      runs.back().second = left + x;
    } else {
      runs.push_back({left + x, left + x});
    }
  }
  return runs;
}

// The brightest grey (text drawn over the island's black) in `image`; the window below is
// green and what the island's edges blend with it is too.
int brightestGrey(const QImage& image) {
  int brightest = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - c.green()) > 12 || std::abs(c.green() - c.blue()) > 12) continue;
      brightest = std::max(brightest, c.green());
    }
  }
  return brightest;
}

// The island grows open through the sizes between its closed and open outline, with or without
// a compositor, and no picture of the closed island is left beside it on the way. Each round
// looks at the row through the island's body until it is open; a busy machine may draw an
// opening in few frames, so it takes a few rounds to see one between. (On a bare server: a
// window manager's frames would stand in the row looked at.)
TEST_P(IslandDesktop, OpensThroughItsSpringWithNothingBesideIt) {
  constexpr int kRow = 14;
  const QRect row(300, kRow, 840, 1);
  std::set<int> between;
  std::string seen;  // the widths of every round, for a failure's message
  for (int round = 0; round < 5 && (round < 3 || between.empty()); ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(waitForScreen({{{720, 10}, kIsland}, {{405, 100}, kBelow}}));
    ASSERT_TRUE(bench.click({720, 10}));
    bool open = false;
    QElapsedTimer since;
    since.start();
    while (!open && since.elapsed() < kWait) {
      const QImage image = bench.grabArea(row);
      ASSERT_FALSE(image.isNull());
      const auto runs = islandRuns(image, 0, row.left());
      ASSERT_EQ(runs.size(), 1u) << "more than the island is drawn at y " << kRow << ": "
                                 << ::testing::PrintToString(runs) << keep("beside");
      const auto [first, last] = runs.front();
      EXPECT_LE(std::abs(first + last - 2 * 720), 4) << first << "…" << last;
      const int width = last - first + 1;
      seen += std::to_string(width) + " ";
      if (width > 260 && width < 600) between.insert(width);
      open = width >= 630;
    }
    ASSERT_TRUE(open);
    seen += "| ";
    // Closed by a click below it, which reaches the window there.
    ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}}));
    ASSERT_TRUE(bench.click({720, 400}));
    ASSERT_TRUE(bench.movePointer({200, 600}));
  }
  EXPECT_FALSE(between.empty()) << "the island snaps open: " << seen;
}

// The island's fade on a bare X server, openbox and i3, each without and with the compositing
// manager.
using WindowManager = XvfbBench::WindowManager;

class IslandSprings : public DesktopTest,
                      public ::testing::WithParamInterface<std::tuple<WindowManager, bool>> {
 protected:
  IslandSprings()
      : DesktopTest({.compositor = std::get<1>(GetParam()),
                     .windowManager = std::get<0>(GetParam())}) {}

  void SetUp() override {
    if (!XvfbBench::isInstalled(std::get<0>(GetParam()))) {
      GTEST_SKIP() << XvfbBench::name(std::get<0>(GetParam()));
    }
    startApplication();
  }
};

// Closing, the open island's content fades out over its black as the island shrinks: its
// brightest text is seen dimmed before it is gone, with or without a compositor. The fade
// takes 0.1 s, a few frames: a round whose frames a busy machine skips is tried again.
TEST_P(IslandSprings, ClosingFadesTheOpenContent) {
  const QRect content(400, 34, 640, 140);
  bool dimmed = false;
  for (int round = 0; round < 6 && !dimmed; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(bench.click({720, 10}));
    int full = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
          full = brightestGrey(bench.grabArea(content));
          return full >= 160;
        },
        kWait))
        << "no text in the open island" << keep("text");
    ASSERT_TRUE(waitForStill(content));
    full = brightestGrey(bench.grabArea(content));
    ASSERT_TRUE(bench.click({720, 400}));
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < kWait) {
      const int now = brightestGrey(bench.grabArea(content));
      if (now <= 8) break;  // gone: the island's black or the window below
      if (now < full * 3 / 4) dimmed = true;
    }
    ASSERT_TRUE(bench.movePointer({200, 600}));
    ASSERT_TRUE(waitForScreen({{{405, 100}, kBelow}, {{720, 10}, kIsland}}));
  }
  EXPECT_TRUE(dimmed) << "the text stays bright until it vanishes";
}

INSTANTIATE_TEST_SUITE_P(, IslandDesktop, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Composited" : "Plain"; });

INSTANTIATE_TEST_SUITE_P(
    , IslandSprings,
    ::testing::Combine(::testing::Values(WindowManager::none, WindowManager::openbox,
                                         WindowManager::i3),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(XvfbBench::name(std::get<0>(info.param))) +
             (std::get<1>(info.param) ? "Composited" : "Plain");
    });

}  // namespace
