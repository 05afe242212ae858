#include <gtest/gtest.h>

#include <QProcess>

#include "Harness/DesktopTest.h"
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

// The bench reads the root window itself; ImageMagick's `import` is the reference for what a
// composited screen shows, the island's soft edges blended over the window below included.
class XvfbBenchGrab : public DesktopTest {};

// The first pixel where the two differ; empty when they show the same. (QImage's == also
// compares the colour space, which the PNG from `import` carries.)
std::string firstDifference(const QImage& a, const QImage& b) {
  if (a.isNull() || a.size() != b.size()) return "sizes differ";
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) {
        return QString("at %1,%2: %3 against %4")
            .arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16)
            .toStdString();
      }
    }
  }
  return {};
}

TEST_F(XvfbBenchGrab, ShowsWhatImportReadsFromTheCompositedScreen) {
  startApplication({});
  const auto imported = [&] {
    QProcess process;
    process.setProcessEnvironment(bench.environment());
    process.start("import", {"-display", QString::fromLatin1(bench.display()), "-window", "root",
                             "png:-"});
    process.waitForFinished(60000);
    return QImage::fromData(process.readAllStandardOutput(), "PNG")
        .convertToFormat(QImage::Format_ARGB32);
  };
  QImage grabbed;
  QImage reference;
  // Both read the same still screen once the island has settled.
  EXPECT_TRUE(waitUntil(
      [&] {
        reference = imported();
        grabbed = bench.grabScreen();
        return firstDifference(grabbed, reference).empty();
      },
      kWait))
      << firstDifference(grabbed, reference);
  ASSERT_FALSE(grabbed.isNull());
  bool blended = false;
  for (int y = 0; y < 60 && !blended; ++y) {
    for (int x = 500; x < 940 && !blended; ++x) {
      const QColor colour = grabbed.pixelColor(x, y);
      blended = colour != kIsland && colour != kBelow;
    }
  }
  EXPECT_TRUE(blended) << "no edge of the island blended over the window below";
}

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
