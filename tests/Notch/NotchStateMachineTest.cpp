#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "Notch/NotchHitAreas.h"
#include "Notch/NotchStateMachine.h"
#include "Notch/NotchViewModel.h"
#include "NotchFakes.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"

namespace {

using Event = NotchStateMachine::Event;

// Places on a 1440 × 900 screen with a 200 × 32 notch. The open home island spans
// x 386…1054 and y 0…186; the closed hot rectangle x 612…828 and y −2…34.
const QPointF kOnIsland(720, 10);
const QPointF kInOpenIsland(720, 100);
const QPointF kJustBelowOpen(720, 192);  // 6 points below the open home island
const QPointF kFarAway(100, 600);
const QPointF kInDragZone(500, 150);  // in the zone, off the closed island
const QPointF kBelowShelf(720, 300);  // outside the zone and 140 below the open shelf

enum class State { closed, hovering, openUser, openAutomatic };

class IslandTest : public ::testing::Test {
 public:
  IslandTest()
      : scheduler(clock),
        prefs(QString::fromStdString(dir.file("prefs.conf"))),
        model(makeScreen(1, QRectF(0, 0, 1440, 900), 32), 200) {
    prefs.setHoverDelay(0.05);
    IslandEnvironment env;
    env.prefs = &prefs;
    env.scheduler = &scheduler;
    env.pointer = &pointer;
    env.drag = &drag;
    env.isShowingPopup = [this] { return popup; };
    env.editingText = &editing;
    machine = std::make_unique<NotchStateMachine>(model, surface, std::move(env));
    machine->setScreenFrame(QRectF(0, 0, 1440, 900));
  }

  void at(QPointF p, Event event = Event::moved) {
    pointer.moveTo(p);
    machine->handle(event);
  }
  void waitMs(int ms) { scheduler.advance(ms); }

  State state() const {
    if (model.isOpen()) return model.openedAutomatically() ? State::openAutomatic : State::openUser;
    return model.isHovering() ? State::hovering : State::closed;
  }

  // Brings the island into `state` (on the home tab when open), the pointer left where that
  // state naturally has it.
  void enter(State s) {
    switch (s) {
      case State::closed:
        at(kFarAway);
        break;
      case State::hovering:
        prefs.setOpenOnHover(false);
        at(kOnIsland);
        break;
      case State::openUser:
        at(kInOpenIsland);
        machine->open(NotchTab::home, false);
        break;
      case State::openAutomatic:
        at(kFarAway);
        machine->open(NotchTab::home, true);
        break;
    }
    ASSERT_EQ(state(), s);
  }

  TempDir dir;
  ManualClock clock;
  ManualScheduler scheduler;
  Preferences prefs;
  NotchViewModel model;
  FakeSurface surface;
  FakePointer pointer;
  FakeDrag drag;
  bool popup = false;
  bool editing = false;
  std::unique_ptr<NotchStateMachine> machine;
};

// One row of the island's transition table: from a state, a trigger, to a state.
struct Transition {
  const char* name;
  State from;
  std::function<void(IslandTest&)> trigger;
  State to;
  std::optional<NotchTab> tab = std::nullopt;  // the open island's tab, when it matters
};
void PrintTo(const Transition& c, std::ostream* os) { *os << c.name; }

// The fixture on its own, for the table's rows.
class Island : public IslandTest {
  void TestBody() override {}
};

class TransitionTable : public ::testing::TestWithParam<Transition> {};

TEST_P(TransitionTable, LeadsToTheExpectedState) {
  const Transition& row = GetParam();
  Island island;
  island.enter(row.from);
  row.trigger(island);
  EXPECT_EQ(island.state(), row.to);
  if (row.tab) { EXPECT_EQ(island.model.tab(), *row.tab); }
}

const Transition kTransitions[] = {
    {"ClosedPointerInAHovers", State::closed,
     [](IslandTest& t) {
       t.prefs.setOpenOnHover(false);
       t.at(kOnIsland);
     },
     State::hovering},
    {"ClosedPressInAOpensOnPrimaryTab", State::closed,
     [](IslandTest& t) {
       t.model.setPrimaryTab(NotchTab::agents);
       t.at(kOnIsland, Event::pressed);
     },
     State::openUser, NotchTab::agents},
    {"HoveringPointerOutsideACloses", State::hovering, [](IslandTest& t) { t.at(kFarAway); },
     State::closed},
    {"HoveringDelayOpensOnPrimaryTab", State::closed,
     [](IslandTest& t) {
       t.model.setPrimaryTab(NotchTab::agents);
       t.at(kOnIsland);
       t.waitMs(50);
     },
     State::openUser, NotchTab::agents},
    {"HoveringDelayWithoutPrimaryKeepsLastTab", State::closed,
     [](IslandTest& t) {
       t.model.setTab(NotchTab::shelf);
       t.at(kOnIsland);
       t.waitMs(50);
     },
     State::openUser, NotchTab::shelf},
    {"HoveringPressOpens", State::hovering, [](IslandTest& t) { t.at(kOnIsland, Event::pressed); },
     State::openUser, NotchTab::home},
    {"ClosedAutomaticOpen", State::closed,
     [](IslandTest& t) { t.machine->open(NotchTab::agents, true); }, State::openAutomatic,
     NotchTab::agents},
    {"HoveringAutomaticOpen", State::hovering,
     [](IslandTest& t) { t.machine->open(NotchTab::agents, true); }, State::openAutomatic,
     NotchTab::agents},
    {"ClosedUserOpen", State::closed,
     [](IslandTest& t) { t.machine->open(NotchTab::agents, false); }, State::openUser,
     NotchTab::agents},
    {"HoveringUserOpen", State::hovering,
     [](IslandTest& t) { t.machine->open(std::nullopt, false); }, State::openUser, NotchTab::home},
    {"ClosedFileDragIntoZoneOpensShelf", State::closed,
     [](IslandTest& t) {
       t.at(kFarAway, Event::pressed);
       t.drag.begin({"text/uri-list"});
       t.at(kInDragZone, Event::dragged);
     },
     State::openUser, NotchTab::shelf},
    {"AutomaticPointerMovesOverItBecomesUsers", State::openAutomatic,
     [](IslandTest& t) { t.at(kJustBelowOpen); }, State::openUser},
    {"AutomaticPointerElsewhereStaysOpen", State::openAutomatic,
     [](IslandTest& t) {
       t.at(QPointF(200, 700));
       t.at(QPointF(200, 700), Event::key);
       t.waitMs(5000);
     },
     State::openAutomatic},
    {"AutomaticPressOutsideCloses", State::openAutomatic,
     [](IslandTest& t) { t.at(kFarAway, Event::pressed); }, State::closed},
    {"UserPressOutsideCloses", State::openUser,
     [](IslandTest& t) { t.at(kFarAway, Event::pressed); }, State::closed},
    {"UserLeavesClosesAfterDelay", State::openUser,
     [](IslandTest& t) {
       t.at(kFarAway);
       t.waitMs(50);
     },
     State::closed},
    {"UserComesBackBeforeExpiryStaysOpen", State::openUser,
     [](IslandTest& t) {
       t.at(kFarAway);
       t.waitMs(30);
       t.at(kJustBelowOpen);
       t.waitMs(100);
     },
     State::openUser},
    {"EscapeClosesUser", State::openUser, [](IslandTest& t) { t.machine->handleEscape(); },
     State::closed},
    {"EscapeClosesAutomatic", State::openAutomatic,
     [](IslandTest& t) { t.machine->handleEscape(); }, State::closed},
    {"ReopenAutomaticSwitchesTabKeepsFlag", State::openAutomatic,
     [](IslandTest& t) { t.machine->open(NotchTab::shelf, true); }, State::openAutomatic,
     NotchTab::shelf},
    {"ReopenByUserClearsFlag", State::openAutomatic,
     [](IslandTest& t) { t.machine->open(NotchTab::agents, false); }, State::openUser,
     NotchTab::agents},
    {"ReopenAutomaticLeavesUsersIsland", State::openUser,
     [](IslandTest& t) { t.machine->open(NotchTab::agents, true); }, State::openUser,
     NotchTab::agents},
    {"ShelfDragAwayCloses", State::closed,
     [](IslandTest& t) {
       t.at(kFarAway, Event::pressed);
       t.drag.begin({"text/uri-list"});
       t.at(kInDragZone, Event::dragged);
       t.at(kBelowShelf, Event::dragged);
     },
     State::closed},
    {"CloseIslandClosesUser", State::openUser, [](IslandTest& t) { t.machine->closeIsland(); },
     State::closed},
    {"CloseIslandClosesAutomatic", State::openAutomatic,
     [](IslandTest& t) { t.machine->closeIsland(); }, State::closed},
    {"CloseIslandEndsHover", State::hovering, [](IslandTest& t) { t.machine->closeIsland(); },
     State::closed},
    // Leaving the window where no desktop pointer events follow (the position stays stale).
    {"LeftWindowEndsHover", State::hovering, [](IslandTest& t) { t.machine->pointerLeft(); },
     State::closed},
    {"UserLeftWindowClosesAfterDelay", State::openUser,
     [](IslandTest& t) {
       t.machine->pointerLeft();
       t.waitMs(30);
       EXPECT_TRUE(t.model.isOpen());
       t.waitMs(20);
     },
     State::closed},
    {"UserComesBackAfterLeavingWindowStaysOpen", State::openUser,
     [](IslandTest& t) {
       t.machine->pointerLeft();
       t.waitMs(30);
       t.at(kJustBelowOpen);
       t.waitMs(100);
     },
     State::openUser},
    {"UserEntersWindowAgainAfterLeavingStaysOpen", State::openUser,
     [](IslandTest& t) {
       t.machine->pointerLeft();
       t.machine->pointerEntered();
       t.waitMs(100);
     },
     State::openUser},
    {"AutomaticLeftWindowStaysOpen", State::openAutomatic,
     [](IslandTest& t) {
       t.machine->pointerLeft();
       t.waitMs(100);
     },
     State::openAutomatic},
    {"UserLeftWindowWithPopupStaysOpen", State::openUser,
     [](IslandTest& t) {
       t.popup = true;
       t.machine->pointerLeft();
       t.waitMs(100);
     },
     State::openUser},
};

INSTANTIATE_TEST_SUITE_P(Rows, TransitionTable, ::testing::ValuesIn(kTransitions),
                         [](const auto& info) { return std::string(info.param.name); });

// Where no desktop pointer events follow, the server keeps the pointer's last place after it
// left: a motion reported late at that place does not bring it back, a real move does.
TEST_F(IslandTest, LateMotionWhereThePointerLeftKeepsItGone) {
  enter(State::openUser);
  machine->pointerLeft();
  at(kInOpenIsland);
  EXPECT_TRUE(machine->isPointerGone());
  at(kJustBelowOpen);
  EXPECT_FALSE(machine->isPointerGone());
}

// XWayland reports a leave and an enter at once when the window changes size under a still
// pointer; a while after the pointer left, an enter where it left is the window growing over
// that stale place.
TEST_F(IslandTest, EnterWhereThePointerLeftCountsOnlyRightAfterTheLeave) {
  enter(State::openUser);
  machine->pointerLeft();
  machine->pointerEntered(kInOpenIsland);
  EXPECT_FALSE(machine->isPointerGone()) << "a resize's leave and enter";

  machine->pointerLeft();
  waitMs(1000);
  machine->pointerEntered(kInOpenIsland);
  EXPECT_TRUE(machine->isPointerGone()) << "the window grew over the place the pointer left";
  machine->pointerEntered(kJustBelowOpen);
  EXPECT_FALSE(machine->isPointerGone()) << "the pointer came back elsewhere";
}

// Under kwin_wayland, XWayland follows a leave on the pointer's way out with enters at places
// that motion passed, and then nothing; the desktop's pointer reports the last steps the server
// saw over our window a little later too. Neither brings the pointer back, and the island the
// user left closes; a move over the island's window does.
TEST_F(IslandTest, EntersRightAfterALeaveOnTheWayOutKeepThePointerGone) {
  enter(State::openUser);
  at(kJustBelowOpen);
  machine->pointerLeft(/*moving=*/true);
  machine->pointerEntered(kInOpenIsland);
  machine->pointerEntered(kJustBelowOpen);
  EXPECT_TRUE(machine->isPointerGone());
  waitMs(100);
  EXPECT_EQ(state(), State::closed);

  enter(State::openUser);
  machine->pointerLeft(/*moving=*/true);
  waitMs(10);
  at(kInOpenIsland + QPointF(30, 0));
  EXPECT_TRUE(machine->isPointerGone()) << "a late report of the way out";
  machine->handle(Event::moved, kInOpenIsland + QPointF(40, 0));
  EXPECT_FALSE(machine->isPointerGone()) << "the pointer moved back over the island";
  waitMs(100);
  EXPECT_EQ(state(), State::openUser);
}

// A window that something moved draws the island where it stands: the pointer counts there.
TEST_F(IslandTest, HitAreasFollowAMovedWindow) {
  prefs.setOpenOnHover(false);
  surface.displaced = QPointF(0, 260);
  at(kOnIsland);
  EXPECT_EQ(state(), State::closed);
  at(kOnIsland + surface.displaced);
  EXPECT_EQ(state(), State::hovering);
}

// With open-on-hover off, resting on the island only shows the hover state.
TEST_F(IslandTest, HoverWithoutOpenOnHoverNeverOpens) {
  prefs.setOpenOnHover(false);
  at(kOnIsland);
  waitMs(1000);
  EXPECT_EQ(state(), State::hovering);
  EXPECT_FALSE(machine->hasPendingHover());
}

TEST_F(IslandTest, LeavingBeforeTheHoverDelayCancelsTheOpening) {
  at(kOnIsland);
  EXPECT_TRUE(machine->hasPendingHover());
  at(kFarAway);
  waitMs(1000);
  EXPECT_EQ(state(), State::closed);
}

// A grown bubble overlaps the outer band of C: a press there opens the bubble's tab.
TEST_F(IslandTest, PressOnABubbleOpensHome) {
  model.setSecondaries({"music", "meeting"});
  model.setPrimaryTab(NotchTab::agents);
  at(QPointF(615, 10), Event::pressed);  // grown left bubble and C overlap here
  EXPECT_EQ(state(), State::openUser);
  EXPECT_EQ(model.tab(), NotchTab::home);
}

TEST_F(IslandTest, PressOnTheRightBubbleOpensHomeAndBeyondItNothing) {
  model.setSecondaries({"music", "meeting"});
  model.setPrimaryTab(NotchTab::agents);
  at(QPointF(890, 10), Event::pressed);  // right bubble: x 826…856, grown 822…860
  EXPECT_EQ(state(), State::closed);
  at(QPointF(840, 10), Event::pressed);
  EXPECT_EQ(state(), State::openUser);
  EXPECT_EQ(model.tab(), NotchTab::home);
}

// A second leave while a close is pending does not postpone it.
TEST_F(IslandTest, SecondLeaveKeepsTheFirstDeadline) {
  enter(State::openUser);
  at(kFarAway);
  waitMs(30);
  at(QPointF(90, 610));
  waitMs(20);
  EXPECT_EQ(state(), State::closed);
}

TEST_F(IslandTest, PopupKeepsTheIslandOpen) {
  enter(State::openUser);
  popup = true;
  at(kFarAway, Event::pressed);
  at(kFarAway);
  waitMs(1000);
  EXPECT_EQ(state(), State::openUser);
  // A popup that opens while a close is pending stops it at the deadline.
  popup = false;
  at(kFarAway);
  popup = true;
  waitMs(50);
  EXPECT_EQ(state(), State::openUser);
}

// A press beside the island and its open menu closes the menu, with the press's time for the
// keyboard's way back, and the island then closes like one the pointer left; presses in the
// menu or on the island leave both to the window.
TEST_F(IslandTest, PressBesideAnOpenMenuClosesItAndThenTheIsland) {
  enter(State::openUser);
  surface.popups = QRegion(700, 150, 180, 120);  // reaches below the island
  at(QPointF(750, 250), Event::pressed);
  at(kInOpenIsland, Event::pressed);
  EXPECT_EQ(surface.closedPopups, 0);
  pointer.pressTime = 123456;
  at(kFarAway, Event::pressed);
  EXPECT_EQ(surface.closedPopups, 1);
  EXPECT_EQ(surface.closedForPressAt, 123456u);
  EXPECT_EQ(state(), State::openUser);
  waitMs(60);
  EXPECT_EQ(state(), State::closed);
}

// The window lost the keyboard it held to the user's doing elsewhere: editing ends, and the
// island closes unless the pointer rests on it or the program opened it.
TEST_F(IslandTest, KeyboardTakenElsewhereEndsEditingAndClosesTheIsland) {
  enter(State::openUser);
  editing = true;
  surface.textFocus = true;
  surface.onKeyboardLost(/*pointerGone=*/false);
  EXPECT_FALSE(editing);
  waitMs(60);
  EXPECT_EQ(state(), State::openUser);
  surface.onKeyboardLost(/*pointerGone=*/true);
  waitMs(60);
  EXPECT_EQ(state(), State::closed);

  enter(State::openAutomatic);
  surface.onKeyboardLost(/*pointerGone=*/true);
  waitMs(60);
  EXPECT_EQ(state(), State::openAutomatic);
}

TEST_F(IslandTest, TypingKeepsTheIslandOpenAndEscapeGoesToTheField) {
  enter(State::openUser);
  editing = true;
  EXPECT_FALSE(machine->handleEscape());
  at(kFarAway);
  waitMs(1000);
  EXPECT_EQ(state(), State::openUser);
}

TEST_F(IslandTest, EscapeOnAClosedIslandIsNotTaken) { EXPECT_FALSE(machine->handleEscape()); }

TEST_F(IslandTest, ClickAwayEndsEditingButNotOnAField) {
  enter(State::openUser);
  editing = true;
  surface.textFocus = true;
  surface.textFieldRect = QRectF(500, 100, 200, 20);
  pointer.moveTo(QPointF(510, 105));
  machine->endEditingIfClickedAway();
  EXPECT_TRUE(editing);
  pointer.moveTo(QPointF(900, 150));
  machine->endEditingIfClickedAway();
  EXPECT_FALSE(editing);
  EXPECT_FALSE(surface.textFocus);
}

TEST_F(IslandTest, ClosingResignsKey) {
  enter(State::openUser);
  surface.key = true;
  machine->closeIsland();
  EXPECT_EQ(surface.resignedKey, 1);
}

TEST_F(IslandTest, ClosingAClosedIslandDoesNothing) {
  model.setOpenedAutomatically(true);
  machine->closeIsland();
  EXPECT_TRUE(model.openedAutomatically());  // nothing was touched
  enter(State::openUser);
  model.setDropTargeted(true);
  machine->closeIsland();
  EXPECT_FALSE(model.isDropTargeted());
}

// A drag that the island's drop area holds for a moment opens the shelf, from the
// closed island or from another tab; one that leaves before does not, nor does its leaving
// close the shelf.
TEST_F(IslandTest, ADragHeldOverTheDropAreaOpensTheShelf) {
  model.setDropTargeted(true);
  waitMs(100);
  model.setDropTargeted(false);
  waitMs(1000);
  EXPECT_FALSE(model.isOpen());
  model.setDropTargeted(true);
  waitMs(1000);
  EXPECT_TRUE(model.isOpen());
  EXPECT_EQ(model.tab(), NotchTab::shelf);
  model.setDropTargeted(false);
  EXPECT_TRUE(model.isOpen());
  machine->open(NotchTab::home, false);
  model.setDropTargeted(true);
  waitMs(1000);
  EXPECT_EQ(model.tab(), NotchTab::shelf);
}

TEST_F(IslandTest, EveryOpeningCounts) {
  machine->open(NotchTab::home, true);
  machine->open(NotchTab::agents, false);
  machine->open(std::nullopt, false);
  EXPECT_EQ(machine->openCount(), 3);
  EXPECT_EQ(model.tab(), NotchTab::agents);
}

struct DragCase {
  const char* name;
  bool shelfEnabled;
  QPointF pressAt;
  bool newData;
  QStringList types;
  bool opens;
  // The source took the drag selection at this X time, read before the press at 5000 is
  // handled; none: after.
  std::optional<quint32> takenAt = std::nullopt;
};
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class DragTest : public IslandTest, public ::testing::WithParamInterface<DragCase> {};

// Only a drag that carries a file, text or an image and did not start on the island opens the
// shelf, and only while the shelf is on.
TEST_P(DragTest, OpensTheShelfOnlyForQualifyingDrags) {
  const DragCase& c = GetParam();
  prefs.setShelfEnabled(c.shelfEnabled);
  prefs.setOpenOnHover(false);
  pointer.pressTime = 5000;
  if (c.newData && c.takenAt) drag.begin(c.types, *c.takenAt);
  at(c.pressAt, Event::pressed);
  if (c.newData && !c.takenAt) drag.begin(c.types, 5100);
  at(kInDragZone, Event::dragged);
  EXPECT_EQ(model.isOpen() && model.tab() == NotchTab::shelf, c.opens);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, DragTest,
    ::testing::Values(DragCase{"file", true, kFarAway, true, {"text/uri-list"}, true},
                      DragCase{"text", true, kFarAway, true, {"text/plain;charset=utf-8"}, true},
                      DragCase{"image", true, kFarAway, true, {"image/png"}, true},
                      DragCase{"promisedFile", true, kFarAway, true, {"XdndDirectSave0"}, true},
                      DragCase{"shelfOff", false, kFarAway, true, {"text/uri-list"}, false},
                      DragCase{"windowMove", true, kFarAway, false, {}, false},
                      DragCase{"otherData", true, kFarAway, true, {"application/x-thing"}, false},
                      DragCase{"outOfTheIsland", true, kOnIsland, true, {"text/uri-list"}, false},
                      // A source that starts its drag on the press itself.
                      DragCase{"startedByThePress", true, kFarAway, true, {"text/uri-list"}, true,
                               5000},
                      // An earlier drag's data; this press only moves a window.
                      DragCase{"takenBeforeThePress", true, kFarAway, true, {"text/uri-list"},
                               false, 4999}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IslandTest, FileDragOutsideTheZoneDoesNothing) {
  at(kFarAway, Event::pressed);
  drag.begin({"text/uri-list"});
  at(QPointF(200, 150), Event::dragged);
  EXPECT_EQ(state(), State::closed);
}

// The drag closes the shelf only beyond 40 points from the island and outside the zone.
TEST_F(IslandTest, FileDragNearTheShelfKeepsItOpen) {
  at(kFarAway, Event::pressed);
  drag.begin({"text/uri-list"});
  at(kInDragZone, Event::dragged);
  at(QPointF(1080, 100), Event::dragged);  // outside the zone, 26 points right of the island
  EXPECT_EQ(state(), State::openUser);
}

// A source that names its types only to the window under the pointer: while it drags, the
// zone takes the pointer so that the drop area hears of the drag; once the drop area takes it,
// the shelf opens at once, and a drag more than 40 points away closes it again. The drag's end
// gives the zone back to the windows below.
TEST_F(IslandTest, ADragWithUnnamedTypesIsJudgedByTheDropArea) {
  at(kFarAway, Event::pressed);
  drag.begin({});
  at(kInDragZone, Event::dragged);
  EXPECT_EQ(state(), State::closed);
  EXPECT_TRUE(surface.inputRegion.contains(kInDragZone.toPoint()));
  model.setDropTargeted(true);
  EXPECT_TRUE(model.isOpen());
  EXPECT_EQ(model.tab(), NotchTab::shelf);
  model.setDropTargeted(false);
  at(kBelowShelf, Event::dragged);
  EXPECT_EQ(state(), State::closed);
  at(kInDragZone, Event::dragged);
  EXPECT_EQ(model.tab(), NotchTab::shelf);
  EXPECT_TRUE(model.isOpen());
  at(kBelowShelf, Event::dragged);
  at(kFarAway, Event::moved);
  EXPECT_FALSE(surface.inputRegion.contains(kInDragZone.toPoint()));

  // A drag whose types the shelf does not take leaves the zone to the windows below.
  at(kFarAway, Event::pressed);
  drag.begin({"application/x-thing"});
  at(kInDragZone, Event::dragged);
  EXPECT_FALSE(surface.inputRegion.contains(kInDragZone.toPoint()));
}

// Where no compositor runs, the zone beside the island takes the pointer without being drawn:
// a drag that names its types there opens the shelf when the shelf takes them.
TEST_F(IslandTest, ADragNamedToTheUndrawnZoneOpensTheShelf) {
  at(kFarAway, Event::pressed);
  drag.begin({});
  at(kInDragZone, Event::dragged);
  ASSERT_TRUE(surface.onDragEntered);
  surface.onDragEntered({"application/x-thing"});
  EXPECT_EQ(state(), State::closed);
  surface.onDragEntered({"text/uri-list"});
  EXPECT_TRUE(model.isOpen());
  EXPECT_EQ(model.tab(), NotchTab::shelf);
}

// Over the closed island itself such a drag opens the shelf only once it has rested there, so
// that one let go at once lands on the island as it is.
TEST_F(IslandTest, ADragWithUnnamedTypesOnTheClosedIslandOpensTheShelfWhenHeld) {
  at(kFarAway, Event::pressed);
  drag.begin({});
  at(kOnIsland, Event::dragged);
  model.setDropTargeted(true);
  at(kOnIsland + QPointF(2, 0), Event::dragged);
  EXPECT_FALSE(model.isOpen());
  waitMs(1000);
  EXPECT_TRUE(model.isOpen());
  EXPECT_EQ(model.tab(), NotchTab::shelf);
}

// The window takes the pointer only over the island: the open island grown by 2 points, or
// the closed island's area; clicks between 2 and 12 points outside pass through and do not
// close the island.
TEST_F(IslandTest, InputRegionIsTheHitArea) {
  EXPECT_EQ(surface.inputRegion, QRegion(612, -2, 216, 36));
  enter(State::openUser);
  EXPECT_EQ(surface.inputRegion, QRegion(384, -2, 672, 190));
  EXPECT_FALSE(surface.inputRegion.contains(kJustBelowOpen.toPoint()));
  at(kJustBelowOpen, Event::pressed);
  EXPECT_EQ(state(), State::openUser);
  model.setOpenSize(QSizeF(668, 230), NotchTab::home);
  EXPECT_EQ(surface.inputRegion, QRegion(384, -2, 672, 234));
  machine->closeIsland();
  model.setSecondaries({"music"});
  EXPECT_EQ(surface.inputRegion, QRegion(612, -2, 216, 36) + QRegion(580, -2, 38, 36));
}

// The open island shrinks from under a still pointer, which sends no event: it closes as one
// the pointer left, with the same exceptions, and only when the pointer is now off it.
struct ShrinkCase {
  const char* name;
  State from;
  QPointF pointer;
  QSizeF size;  // the home tab's new size; the open home island is 668 × 186
  std::function<void(IslandTest&)> meanwhile;
  State to;
};
void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

class ShrinkTable : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkTable, ClosesOnlyAnIslandThatLeftThePointer) {
  const ShrinkCase& c = GetParam();
  Island island;
  island.enter(c.from);
  island.pointer.moveTo(c.pointer);
  if (c.meanwhile) c.meanwhile(island);
  island.model.setOpenSize(c.size, NotchTab::home);
  island.waitMs(60);
  EXPECT_EQ(island.state(), c.to);
}

const QPointF kLowInOpenIsland(720, 170);
const QSizeF kShorter(668, 80);

const ShrinkCase kShrinks[] = {
    {"LeftThePointer", State::openUser, kLowInOpenIsland, kShorter, nullptr, State::closed},
    {"NarrowerLeftThePointer", State::openUser, QPointF(400, 100), QSizeF(500, 186), nullptr,
     State::closed},
    {"StillUnderThePointer", State::openUser, kInOpenIsland, QSizeF(668, 120), nullptr,
     State::openUser},
    {"Grew", State::openUser, kLowInOpenIsland, QSizeF(668, 300), nullptr, State::openUser},
    {"OpenedByTheProgram", State::openAutomatic, kLowInOpenIsland, kShorter, nullptr,
     State::openAutomatic},
    {"MenuOpen", State::openUser, kLowInOpenIsland, kShorter, [](IslandTest& t) { t.popup = true; },
     State::openUser},
    {"Typing", State::openUser, kLowInOpenIsland, kShorter, [](IslandTest& t) { t.editing = true; },
     State::openUser},
    {"MenuOpenedMeanwhile", State::openUser, kLowInOpenIsland, kShorter,
     [](IslandTest& t) {
       // The close is set off by the shrink; a menu that opens before it is due keeps it.
       t.model.setOpenSize(QSizeF(668, 100), NotchTab::home);
       t.popup = true;
     },
     State::openUser},
};

INSTANTIATE_TEST_SUITE_P(Rows, ShrinkTable, ::testing::ValuesIn(kShrinks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IslandTest, WorkDoesNothingOnceTheMachineIsGone) {
  at(kOnIsland);
  enter(State::openUser);
  at(kFarAway);
  machine.reset();
  waitMs(1000);  // must not touch the destroyed machine
  EXPECT_TRUE(model.isOpen());
}

}  // namespace
