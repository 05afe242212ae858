// Whether a window is covered, on a private X server with and without a compositing manager.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "Harness/EventLoopWait.h"
#include "Harness/XvfbBench.h"
#include "Platform/WindowCoverage.h"

namespace {

const QRect kIsland(300, 0, 200, 40);

// A window mapped above and containing ours covers it, with or without a compositor (which
// makes the server call every window unobscured); raised again, ours is uncovered.
TEST(WindowCoverage, AWindowAboveThatContainsItCoversIt) {
  for (const bool compositor : {false, true}) {
    SCOPED_TRACE(compositor ? "compositor" : "no compositor");
    XvfbBench bench({.compositor = compositor});
    XVFB_BENCH_OR_SKIP(bench);
    BenchWindow island(bench, kIsland, Qt::black);
    island.sync();
    WindowCoverage coverage(bench.display(), island.window(), nullptr);
    ASSERT_TRUE(coverage.isActive());
    QSignalSpy changes(&coverage, &WindowCoverage::coveredChanged);

    // A window over a part of it only never covers it.
    BenchWindow part(bench, QRect(250, 0, 100, 40), Qt::blue);
    part.sync();
    auto whole = std::make_unique<BenchWindow>(bench, QRect(0, 0, 800, 600), Qt::red);
    ASSERT_TRUE(waitUntil([&] { return coverage.isCovered(); }, 20000));

    island.raise();
    ASSERT_TRUE(waitUntil([&] { return !coverage.isCovered(); }, 20000));
    part.raise();
    whole->raise();
    ASSERT_TRUE(waitUntil([&] { return coverage.isCovered(); }, 20000));
    whole.reset();
    ASSERT_TRUE(waitUntil([&] { return !coverage.isCovered(); }, 20000));
    EXPECT_EQ(changes.count(), 4);
  }
}

// Without a compositor the server knows what is seen: two windows that each cover half of it
// hide it as much as one.
TEST(WindowCoverage, WithoutACompositorTheServerTellsWhenItIsHidden) {
  XvfbBench bench({.compositor = false});
  XVFB_BENCH_OR_SKIP(bench);
  BenchWindow island(bench, kIsland, Qt::black);
  island.sync();
  WindowCoverage coverage(bench.display(), island.window(), nullptr);
  BenchWindow left(bench, QRect(280, 0, 120, 60), Qt::blue);
  left.sync();
  auto right = std::make_unique<BenchWindow>(bench, QRect(400, 0, 120, 60), Qt::red);
  ASSERT_TRUE(waitUntil([&] { return coverage.isCovered(); }, 20000));
  right.reset();
  ASSERT_TRUE(waitUntil([&] { return !coverage.isCovered(); }, 20000));
}

}  // namespace
