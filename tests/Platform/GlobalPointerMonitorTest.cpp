/*
 * Moves the pointer and presses buttons on a bench X display, and checks the kind and position
 * that GlobalPointerMonitor reports for them. A Recorder connected to the monitor's signal keeps
 * the events, and the tests wait on that list while the event loop runs. It has to be connected
 * before the first input, as it hears nothing of earlier events. The last case has no X server to
 * watch and injects its event instead.
 */
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCursor>
#include <vector>

#include "Platform/GlobalPointerMonitor.h"
#include "Platform/XcbConnection.h"
#include "Harness/EventLoopWait.h"
#include "Harness/XvfbBench.h"

namespace {

using Kind = GlobalPointerMonitor::Kind;

struct Recorded {
  Kind kind;
  QPointF position;
};

// The list is not cleared between steps: waitFor() is also met by an event that came before the
// call, and any() answers for the whole test so far. Steps therefore use positions of their own.
class Recorder {
 public:
  explicit Recorder(GlobalPointerMonitor& monitor) {
    // The connection ends with the monitor, not with the Recorder whose address the lambda holds,
    // so the monitor must emit nothing once the Recorder is gone.
    QObject::connect(&monitor, &GlobalPointerMonitor::pointerEvent, &monitor,
                     [this](Kind kind, QPointF position) {
                       events.push_back({kind, position});
                     });
  }
  // Waits for an event of `kind` at `position`.
  bool waitFor(Kind kind, QPointF position) {
    return waitUntil(
        [&] {
          for (const Recorded& event : events) {
            if (event.kind == kind && event.position == position) return true;
          }
          return false;
        },
        20000);
  }
  bool any(Kind kind) const {
    for (const Recorded& event : events) {
      if (event.kind == kind) return true;
    }
    return false;
  }
  std::vector<Recorded> events;
};

TEST(GlobalPointerMonitor, ReportsMovesPressesAndDragsMadeAnywhereOnTheScreen) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  auto monitor = GlobalPointerMonitor::createForDisplay(bench.display());
  ASSERT_TRUE(monitor->isAvailable());
  Recorder recorder(*monitor);

  ASSERT_TRUE(bench.movePointer({100, 120}));
  EXPECT_TRUE(recorder.waitFor(Kind::moved, {100, 120}));
  EXPECT_EQ(monitor->position(), QPointF(100, 120));
  EXPECT_FALSE(recorder.any(Kind::pressed));
  // Zero stands for no press yet.
  EXPECT_EQ(monitor->lastPressTime(), 0u);

  ASSERT_TRUE(bench.pressButton(1));
  EXPECT_TRUE(recorder.waitFor(Kind::pressed, {100, 120}));
  // The server's time of the press, for a focus change that must give way to the window
  // manager's focusing of the pressed window.
  EXPECT_NE(monitor->lastPressTime(), 0u);
  ASSERT_TRUE(bench.movePointer({300, 200}));
  EXPECT_TRUE(recorder.waitFor(Kind::dragged, {300, 200}));

  ASSERT_TRUE(bench.releaseButton(1));
  ASSERT_TRUE(bench.movePointer({310, 210}));
  EXPECT_TRUE(recorder.waitFor(Kind::moved, {310, 210}));
}

TEST(GlobalPointerMonitor, OtherButtonsNeitherPressNorDrag) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  auto monitor = GlobalPointerMonitor::createForDisplay(bench.display());
  ASSERT_TRUE(monitor->isAvailable());
  Recorder recorder(*monitor);

  ASSERT_TRUE(bench.movePointer({50, 50}));
  ASSERT_TRUE(recorder.waitFor(Kind::moved, {50, 50}));
  ASSERT_TRUE(bench.pressButton(3));
  ASSERT_TRUE(bench.movePointer({60, 70}));
  // Waiting for a move made after the press gives a wrongly reported press time to arrive before
  // its absence is checked below.
  EXPECT_TRUE(recorder.waitFor(Kind::moved, {60, 70}));
  ASSERT_TRUE(bench.releaseButton(3));
  EXPECT_FALSE(recorder.any(Kind::pressed));
  EXPECT_FALSE(recorder.any(Kind::dragged));
  EXPECT_EQ(monitor->lastPressTime(), 0u);
}

TEST(GlobalPointerMonitor, FollowsALeftHandedButtonMapping) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  // Swap the first and third buttons, as a left-handed user does.
  XcbConnection x(bench.display());
  xcb_connection_t* c = x.get();
  xcb_get_pointer_mapping_reply_t* current =
      xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr);
  ASSERT_TRUE(current);
  // Copied because the map lies inside the reply, which is freed next.
  std::vector<uint8_t> map(
      xcb_get_pointer_mapping_map(current),
      xcb_get_pointer_mapping_map(current) + xcb_get_pointer_mapping_map_length(current));
  free(current);
  ASSERT_GE(map.size(), 3u);
  auto monitor = GlobalPointerMonitor::createForDisplay(bench.display());
  ASSERT_TRUE(monitor->isAvailable());
  Recorder recorder(*monitor);
  // Entry i holds the logical number of physical button i + 1, so 1, 2, 3 becomes 3, 2, 1. The
  // monitor exists already, so a mapping it read only at creation would be out of date.
  std::swap(map[0], map[2]);
  free(xcb_set_pointer_mapping_reply(
      c, xcb_set_pointer_mapping(c, static_cast<uint8_t>(map.size()), map.data()), nullptr));

  ASSERT_TRUE(bench.movePointer({40, 40}));
  ASSERT_TRUE(recorder.waitFor(Kind::moved, {40, 40}));
  // The physical first button is now the secondary one.
  ASSERT_TRUE(bench.pressButton(1));
  ASSERT_TRUE(bench.movePointer({45, 45}));
  ASSERT_TRUE(recorder.waitFor(Kind::moved, {45, 45}));
  ASSERT_TRUE(bench.releaseButton(1));
  // Checked before the next press, so that the one awaited below can only come from the physical
  // third button.
  EXPECT_FALSE(recorder.any(Kind::pressed));
  // The physical third button is the primary one.
  ASSERT_TRUE(bench.pressButton(3));
  EXPECT_TRUE(recorder.waitFor(Kind::pressed, {45, 45}));
  ASSERT_TRUE(bench.movePointer({60, 60}));
  EXPECT_TRUE(recorder.waitFor(Kind::dragged, {60, 60}));
  ASSERT_TRUE(bench.releaseButton(3));
}

TEST(GlobalPointerMonitor, GivesLogicalCoordinates) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  auto monitor = GlobalPointerMonitor::createForDisplay(bench.display(), 2);
  ASSERT_TRUE(monitor->isAvailable());
  Recorder recorder(*monitor);
  // With a scale of 2, 401 becomes 200.5 and 200 becomes 100; the odd number shows that the half
  // is kept.
  ASSERT_TRUE(bench.movePointer({401, 200}));
  EXPECT_TRUE(recorder.waitFor(Kind::moved, {200.5, 100}));
  EXPECT_EQ(monitor->position(), QPointF(200.5, 100));
}

TEST(GlobalPointerMonitor, IsInactiveWithoutAnXServer) {
  // The tests run on Qt's offscreen platform: the application's monitor has nothing to watch.
  auto own = GlobalPointerMonitor::create();
  EXPECT_FALSE(own->isAvailable());
  EXPECT_EQ(own->position(), QPointF(QCursor::pos()));

  auto nowhere = GlobalPointerMonitor::createForDisplay(":9999");
  EXPECT_FALSE(nowhere->isAvailable());

  // What the island's tests drive it with.
  Recorder recorder(*nowhere);
  // The checks follow without a wait: inject() has to emit the signal and set the position before
  // it returns, even on an unavailable monitor.
  nowhere->inject(Kind::pressed, {5, 6});
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].kind, Kind::pressed);
  EXPECT_EQ(nowhere->position(), QPointF(5, 6));
}

}  // namespace
