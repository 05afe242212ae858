// The moving items tick only while they move and are shown, and the springs drive QML
// animations.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "ClosedGrab.h"
#include "Notch/ActivityGridItem.h"
#include "Notch/IndicatorGate.h"
#include "Notch/StepClock.h"
#include "Notch/WaveformItem.h"
#include "Harness/EventLoopWait.h"

namespace {

// The tests steer this scene through the root's properties only. "playing" reaches the waveform
// alone, "shown" hides the waveform and the grid but not the bar, and "level" sets the bar. The
// aliases hand out the inner canvas items, which are the C++ types the tests ask about ticking.
const char* const kItems = R"(
import QtQuick
import Tamberlyn
Item {
    id: root
    property bool playing: true
    property bool shown: true
    property real level: 0.2
    property alias waveform: wave.canvas
    property alias grid: cells.canvas
    property alias bar: levelBar
    width: 200
    height: 60
    Waveform { id: wave; x: 20; y: 20; width: 18; height: 14; isPlaying: root.playing; visible: root.shown }
    ActivityGrid { id: cells; x: 80; y: 20; width: 16; height: 16; visible: root.shown }
    LevelBar { id: levelBar; x: 110; y: 20; width: 78; height: 5; level: root.level }
}
)";

// Reads an object from a property of the scene's root. A missing property, an empty one or an
// object of another type all give null, so callers assert the result before using it.
template <typename T>
T* child(ClosedGrab& view, const char* name) {
  return qobject_cast<T*>(view.root()->property(name).value<QObject*>());
}

TEST(MovingItems, WaveformSettlesAfterPlaybackStopsAndWakesOnPlay) {
  ClosedGrab view(kItems, {});
  auto* waveform = child<WaveformItem>(view, "waveform");
  ASSERT_TRUE(waveform);
  EXPECT_TRUE(waveform->isTicking());
  EXPECT_FALSE(waveform->isSettled());

  // No event loop runs between setting the property and the checks around it, so the item has to
  // react within the call. Only the settling needs time and is waited for.
  view.root()->setProperty("playing", false);
  EXPECT_TRUE(waveform->isTicking());  // sinking
  ASSERT_TRUE(waitUntil([&] { return waveform->isSettled(); }));
  EXPECT_FALSE(waveform->isTicking());

  view.root()->setProperty("playing", true);
  EXPECT_FALSE(waveform->isSettled());
  EXPECT_TRUE(waveform->isTicking());
}

TEST(MovingItems, HiddenItemsDoNotTick) {
  ClosedGrab view(kItems, {});
  auto* waveform = child<WaveformItem>(view, "waveform");
  auto* grid = child<ActivityGridItem>(view, "grid");
  ASSERT_TRUE(waveform && grid);
  EXPECT_TRUE(grid->isTicking());
  view.root()->setProperty("shown", false);
  EXPECT_FALSE(waveform->isTicking());
  EXPECT_FALSE(grid->isTicking());
  view.root()->setProperty("shown", true);
  EXPECT_TRUE(grid->isTicking());
  // Hiding the window leaves the items' own visible property true, so they must follow the
  // window's state too. The grid was shown again first, so that there is something to stop.
  view.window()->hide();
  EXPECT_FALSE(grid->isTicking());
  EXPECT_FALSE(waveform->isTicking());
}

// A spinner-like indicator: its clock steps only while it runs and its item is on screen,
// whichever way the item leaves the screen.
const char* const kStepped = R"(
import QtQuick
import Tamberlyn
Item {
    id: root
    property bool working: true
    property bool shown: true
    property real fade: 1
    property alias clock: spin
    property alias grid: cells.canvas
    width: 60
    height: 30
    Item {
        width: 60
        height: 30
        opacity: root.fade
        Item {
            Rectangle { id: dot; width: 8; height: 8; visible: root.shown }
            ActivityGrid { id: cells; x: 20; width: 16; height: 16 }
        }
    }
    StepClock { id: spin; item: dot; interval: 20; steps: 9; running: root.working }
}
)";

TEST(MovingItems, SteppedIndicatorsStopWhereverTheyLeaveTheScreen) {
  ClosedGrab view(kStepped, {});
  auto* clock = view.root()->property("clock").value<StepClock*>();
  auto* grid = child<ActivityGridItem>(view, "grid");
  ASSERT_TRUE(clock && grid);
  ASSERT_TRUE(clock->isTicking());
  // It steps through its phases and wraps.
  int highest = 0;
  // Nine steps give the phases 0 to 8. The highest phase seen never goes down, so a poll that met
  // a 9 would make this wait fail; a phase below 8 after the 8 proves the wrap.
  ASSERT_TRUE(waitUntil([&] {
    highest = std::max(highest, clock->phase());
    return highest == 8 && clock->phase() < 8;
  }));

  // Three ways to stop the clock: the opacity of the dot's grandparent, the visibility of the dot
  // itself, and the clock's own running flag. Each is undone before the next, so every round
  // starts with a ticking clock.
  const struct {
    const char* property;
    QVariant hidden;
    QVariant shown;
  } ways[] = {{"fade", 0.0, 1.0}, {"shown", false, true}, {"working", false, true}};
  for (const auto& way : ways) {
    view.root()->setProperty(way.property, way.hidden);
    EXPECT_FALSE(clock->isTicking()) << way.property;
    // Read after the stop, and no event loop runs before the comparison, so a timer step cannot
    // slip in between the two readings.
    const int phase = clock->phase();
    view.root()->setProperty(way.property, way.shown);
    EXPECT_TRUE(clock->isTicking()) << way.property;
    EXPECT_EQ(clock->phase(), phase) << way.property;  // it goes on from where it stopped
  }
  // A grandparent fading out stops the grid too, and its return starts it again.
  view.root()->setProperty("fade", 0.0);
  EXPECT_FALSE(grid->isTicking());
  view.root()->setProperty("fade", 1.0);
  EXPECT_TRUE(grid->isTicking());

  view.window()->hide();
  EXPECT_FALSE(clock->isTicking());
  EXPECT_FALSE(grid->isTicking());
  view.window()->show();
  EXPECT_TRUE(clock->isTicking());

  view.window()->showMinimized();
  // The effect of minimising is waited for through the event loop, unlike hide and show above,
  // which are checked at once. Both indicators must have stopped in the same poll.
  EXPECT_TRUE(waitUntil([&] { return !clock->isTicking() && !grid->isTicking(); }));
  view.window()->showNormal();
  EXPECT_TRUE(waitUntil([&] { return clock->isTicking() && grid->isTicking(); }));
}

// A locked screen stops every indicator; a covered window stops those drawn in it only. Both
// start again at once when that ends, from the phase where they stood.
TEST(MovingItems, IndicatorsStandStillWhileTheScreenIsLockedOrTheirWindowCovered) {
  ClosedGrab view(kStepped, {});
  ClosedGrab other(kItems, {});
  auto* clock = view.root()->property("clock").value<StepClock*>();
  auto* grid = child<ActivityGridItem>(view, "grid");
  auto* otherGrid = child<ActivityGridItem>(other, "grid");
  ASSERT_TRUE(clock && grid && otherGrid);
  IndicatorGate& gate = IndicatorGate::shared();
  // The gate is shared by the whole process, so a lock or cover left behind would stop the
  // indicators of later tests. The destructor also runs when an ASSERT returns early. It is
  // declared after the view and so destroyed before it, while the window pointer is still valid.
  struct Reset {
    QQuickWindow* window;
    ~Reset() {
      IndicatorGate::shared().setScreenLocked(false);
      IndicatorGate::shared().setCovered(window, false);
    }
  } reset{view.window()};

  // Moves off phase 0 first; otherwise a clock that started over after the lock would still pass
  // the comparison of phases below.
  ASSERT_TRUE(waitUntil([&] { return clock->phase() > 0; }));
  gate.setScreenLocked(true);
  EXPECT_FALSE(clock->isTicking());
  EXPECT_FALSE(grid->isTicking());
  EXPECT_FALSE(otherGrid->isTicking());
  const int phase = clock->phase();
  gate.setScreenLocked(false);
  EXPECT_TRUE(clock->isTicking());
  EXPECT_TRUE(otherGrid->isTicking());
  EXPECT_EQ(clock->phase(), phase);

  gate.setCovered(view.window(), true);
  EXPECT_FALSE(clock->isTicking());
  EXPECT_FALSE(grid->isTicking());
  // The lock stopped both scenes, but the cover is kept per window, so the grid in the other one
  // goes on.
  EXPECT_TRUE(otherGrid->isTicking());
  // Locked and uncovered again: still nothing until the lock ends too.
  gate.setScreenLocked(true);
  gate.setCovered(view.window(), false);
  EXPECT_FALSE(clock->isTicking());
  gate.setScreenLocked(false);
  EXPECT_TRUE(clock->isTicking());
  EXPECT_TRUE(grid->isTicking());
}

TEST(MovingItems, LevelBarGlidesOnItsSpring) {
  ClosedGrab view(kItems, {});
  auto* bar = view.root()->property("bar").value<QQuickItem*>();
  ASSERT_TRUE(bar);
  // Relies on the order of the bar's child items: the fill must stay the second one. An item put
  // before it in the QML would make this test measure the wrong one.
  QQuickItem* fill = bar->childItems().at(1);
  // The first level is taken without a glide: the fill is 15.6 wide as soon as the scene is up.
  EXPECT_NEAR(fill->width(), 78 * 0.2, 0.01);
  view.root()->setProperty("level", 0.6);
  // No jump: the fill glides there and arrives.
  EXPECT_LT(fill->width(), 78 * 0.6 - 1);
  ASSERT_TRUE(waitUntil([&] { return std::abs(fill->width() - 78 * 0.6) < 0.05; }));
  // Levels outside 0 to 1 are clamped: 1.7 would be 132.6 wide but stops at the full 78, and -0.3
  // ends at nothing.
  view.root()->setProperty("level", 1.7);
  ASSERT_TRUE(waitUntil([&] { return std::abs(fill->width() - 78) < 0.05; }));
  view.root()->setProperty("level", -0.3);
  ASSERT_TRUE(waitUntil([&] { return fill->width() < 0.05; }));
}

}  // namespace
