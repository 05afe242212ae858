/*
 * Starts and stops a compositing manager on a bench X display and checks that CompositorPresence
 * follows, including one that was running before it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Platform/CompositorPresence.h"
#include "Harness/EventLoopWait.h"
#include "Harness/XvfbBench.h"

namespace {

TEST(CompositorPresence, FollowsTheCompositingManagerStartingAndStopping) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  CompositorPresence presence(bench.display(), nullptr);
  QSignalSpy changes(&presence, &CompositorPresence::activeChanged);
  EXPECT_FALSE(presence.isActive());

  ASSERT_TRUE(bench.startCompositor());
  EXPECT_TRUE(waitUntil([&] { return presence.isActive(); }, 20000));
  // The count is read as soon as isActive() turns true, so the signal has to come with the change,
  // and only once.
  EXPECT_EQ(changes.count(), 1);

  ASSERT_TRUE(bench.stopCompositor());
  EXPECT_TRUE(waitUntil([&] { return !presence.isActive(); }, 20000));
  EXPECT_EQ(changes.count(), 2);
}

TEST(CompositorPresence, SeesACompositorThatRunsAlready) {
  XvfbBench bench({.compositor = true});
  XVFB_BENCH_OR_SKIP(bench);
  CompositorPresence presence(bench.display(), nullptr);
  // Read without a wait, so the state must be known when the constructor returns.
  EXPECT_TRUE(presence.isActive());
}

TEST(CompositorPresence, IsInactiveOffX11) {
  CompositorPresence presence;
  EXPECT_FALSE(presence.isActive());
}

}  // namespace
