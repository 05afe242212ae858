#include <gtest/gtest.h>

#include "Harness/EventLoopWait.h"
#include "Harness/XvfbBench.h"

namespace {

class XvfbBenchScreen : public ::testing::TestWithParam<bool> {};

// What a window draws shows in the screenshot, with and without a compositor.
TEST_P(XvfbBenchScreen, GrabsWhatTheScreenShows) {
  XvfbBench bench({.screenSize = {800, 600}, .compositor = GetParam()});
  XVFB_BENCH_OR_SKIP(bench);
  EXPECT_EQ(bench.isCompositorRunning(), GetParam());
  BenchWindow window(bench, {200, 100, 100, 50}, QColor(0, 200, 0));
  // A compositor paints a little after the window is mapped.
  QImage screen;
  EXPECT_TRUE(waitUntil(
      [&] {
        screen = bench.grabScreen();
        return !screen.isNull() && screen.pixelColor(250, 125) == QColor(0, 200, 0);
      },
      20000));
  EXPECT_EQ(screen.size(), QSize(800, 600));
  EXPECT_NE(screen.pixelColor(10, 10), QColor(0, 200, 0));
  EXPECT_EQ(bench.windowGeometry(window.window()), QRect(200, 100, 100, 50));
}

INSTANTIATE_TEST_SUITE_P(, XvfbBenchScreen, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Composited" : "Plain"; });

TEST(XvfbBench, RunsTheRealApplicationOnItsDisplayAndStopsIt) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  ASSERT_TRUE(bench.startApplication()) << bench.error().toStdString();
  EXPECT_NE(bench.applicationPid(), 0);
  // The application connects to the bench's display: Qt names a window after it at once.
  EXPECT_NE(bench.waitForWindow("tamberlyn", XvfbBench::WindowMatch::byName, false, 60000), 0u)
      << bench.applicationOutput().toStdString();
  EXPECT_TRUE(bench.isApplicationRunning()) << bench.applicationOutput().toStdString();
  EXPECT_TRUE(bench.stopApplication());
  EXPECT_FALSE(bench.isApplicationRunning());
}

}  // namespace
