#include <gtest/gtest.h>

#include <QCoreApplication>
#include <ostream>

#include "Notch/IslandSurface.h"
#include "Notch/NotchManager.h"
#include "Notch/NotchViewModel.h"
#include "NotchFakes.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"

namespace {

const QRectF kLeft(0, 0, 1440, 900);
const QRectF kRight(1440, 0, 1920, 1080);

class NotchManagerTest : public ::testing::Test {
 public:
  NotchManagerTest() : scheduler(clock), prefs(QString::fromStdString(dir.file("prefs.conf"))) {
    auto screenSource = std::make_unique<FakeScreens>();
    screens = screenSource.get();
    screens->list = {makeScreen(11, kLeft, 24), makeScreen(22, kRight, 30)};
    screens->primaryIndex = 1;
    auto pointerSource = std::make_unique<FakePointer>();
    pointer = pointerSource.get();

    NotchContext context;
    context.prefs = &prefs;
    context.scheduler = &scheduler;
    context.makeSurface = [this](NotchViewModel&, NotchWindowController&) {
      auto surface = std::make_unique<FakeSurface>();
      surface->onOrderOut = [this] { ++orderedOut; };
      return surface;
    };
    context.watchApplicationEvents = false;
    NotchPlatform platform;
    platform.screens = std::move(screenSource);
    platform.pointer = std::move(pointerSource);
    platform.drag = std::make_unique<FakeDrag>();
    manager = std::make_unique<NotchManager>(std::move(context), std::move(platform));
  }

  // The display IDs that have an island, in the table's order.
  std::vector<quint32> islands() const {
    std::vector<quint32> ids;
    for (const auto& [id, controller] : manager->controllers()) ids.push_back(id);
    return ids;
  }
  NotchWindowController& island(quint32 id) const { return *manager->controllers().at(id); }
  FakeSurface& surfaceOf(quint32 id) const {
    return static_cast<FakeSurface&>(island(id).surface());
  }
  void nextTurn() { scheduler.advance(0); }

  TempDir dir;
  ManualClock clock;
  ManualScheduler scheduler;
  Preferences prefs;
  FakeScreens* screens;
  FakePointer* pointer;
  int orderedOut = 0;
  std::unique_ptr<NotchManager> manager;
};

struct ChoiceCase {
  const char* name;
  DisplayChoice choice;
  int primaryIndex;
  std::vector<quint32> expected;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ScreenChoice : public NotchManagerTest, public ::testing::WithParamInterface<ChoiceCase> {};

// No Linux screen has a camera housing, so "automatic" is the first screen.
TEST_P(ScreenChoice, FollowsTheDisplayPreference) {
  prefs.setDisplayChoice(GetParam().choice);
  screens->primaryIndex = GetParam().primaryIndex;
  manager->start();
  EXPECT_EQ(islands(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ScreenChoice,
    ::testing::Values(ChoiceCase{"automatic", DisplayChoice::automatic, 1, {11}},
                      ChoiceCase{"main", DisplayChoice::main, 1, {22}},
                      ChoiceCase{"mainWithoutPrimary", DisplayChoice::main, -1, {11}},
                      ChoiceCase{"allDisplays", DisplayChoice::allDisplays, 1, {11, 22}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotchManagerTest, NoScreensNoIslands) {
  screens->list.clear();
  manager->start();
  EXPECT_TRUE(islands().empty());
  EXPECT_FALSE(manager->hasPrimaryController());
  manager->open(NotchTab::agents, true);  // nothing to open, nothing breaks
  manager->showBriefly(NotchTab::home, 4);
  EXPECT_FALSE(manager->isAnyIslandOpen());
}

// Each island stands at the top centre of its screen with the notch of its top panel.
TEST_F(NotchManagerTest, PlacesEachIslandOnItsScreen) {
  prefs.setFakeNotchWidth(180);
  prefs.setDisplayChoice(DisplayChoice::allDisplays);
  manager->start();
  EXPECT_EQ(surfaceOf(11).frame, QRectF(310, 0, 820, 560));
  EXPECT_EQ(surfaceOf(22).frame, QRectF(1440 + 550, 0, 820, 560));
  EXPECT_TRUE(surfaceOf(22).visible);
  EXPECT_EQ(island(11).model().notchSize(), QSizeF(180, 26));
  EXPECT_EQ(island(22).model().notchSize(), QSizeF(180, 30));
}

// Preference changes rebuild once, on the next turn of the event loop.
TEST_F(NotchManagerTest, PreferenceChangesRebuildOnTheNextTurn) {
  prefs.setDisplayChoice(DisplayChoice::allDisplays);
  manager->start();
  prefs.setDisplayChoice(DisplayChoice::main);
  prefs.setDisplayChoice(DisplayChoice::automatic);
  EXPECT_EQ(islands(), (std::vector<quint32>{11, 22}));
  EXPECT_EQ(scheduler.pendingCount(), 1u);
  nextTurn();
  EXPECT_EQ(islands(), (std::vector<quint32>{11}));
  EXPECT_EQ(orderedOut, 1);  // ordered out before it was dropped
  // Switching back makes a fresh island: closed, on the home tab.
  island(11).open(NotchTab::agents, false);
  prefs.setDisplayChoice(DisplayChoice::allDisplays);
  nextTurn();
  EXPECT_FALSE(island(22).model().isOpen());
  EXPECT_EQ(island(22).model().tab(), NotchTab::home);
  EXPECT_TRUE(island(11).model().isOpen());
}

// A new notch width reaches the existing islands without making them again.
TEST_F(NotchManagerTest, NotchWidthMovesExistingIslands) {
  manager->start();
  NotchWindowController* before = &island(11);
  island(11).open(NotchTab::agents, false);
  prefs.setFakeNotchWidth(220);
  nextTurn();
  EXPECT_EQ(&island(11), before);
  EXPECT_EQ(island(11).model().notchSize(), QSizeF(220, 26));
  EXPECT_TRUE(island(11).model().isOpen());
}

// A screen that changes size keeps its island, which moves; a screen that goes loses it.
TEST_F(NotchManagerTest, ScreenChangesMoveAndDropIslands) {
  prefs.setDisplayChoice(DisplayChoice::allDisplays);
  manager->start();
  NotchWindowController* right = &island(22);
  screens->list[1] = makeScreen(22, QRectF(1440, 0, 2560, 1440), 30);
  screens->changed();
  screens->changed();
  nextTurn();
  EXPECT_EQ(&island(22), right);
  EXPECT_EQ(surfaceOf(22).frame, QRectF(1440 + 870, 0, 820, 560));
  screens->list.removeAt(0);
  screens->changed();
  nextTurn();
  EXPECT_EQ(islands(), (std::vector<quint32>{22}));
}

// Two screens that give the same number share one island, which ends on the later one.
TEST_F(NotchManagerTest, ScreensWithTheSameIDShareAnIsland) {
  prefs.setDisplayChoice(DisplayChoice::allDisplays);
  screens->list = {makeScreen(0, kLeft), makeScreen(0, kRight)};
  manager->start();
  manager->rebuild();
  EXPECT_EQ(islands(), (std::vector<quint32>{0}));
  EXPECT_EQ(island(0).screen().frame, kRight);
}

TEST_F(NotchManagerTest, PrimaryIsTheIslandUnderThePointer) {
  prefs.setDisplayChoice(DisplayChoice::allDisplays);
  manager->start();
  pointer->moveTo(QPointF(2000, 500));
  EXPECT_EQ(manager->primaryController(), &island(22));
  manager->open(NotchTab::agents, true);
  EXPECT_TRUE(island(22).model().isOpen());
  EXPECT_FALSE(island(11).model().isOpen());
  pointer->moveTo(QPointF(-500, -500));  // on no screen: the first of the table
  EXPECT_EQ(manager->primaryController(), &island(11));
}

TEST_F(NotchManagerTest, AnswersAboutAllIslands) {
  prefs.setDisplayChoice(DisplayChoice::allDisplays);
  manager->start();
  EXPECT_FALSE(manager->isAnyIslandOpen());
  island(22).open(NotchTab::shelf, false);
  EXPECT_TRUE(manager->isAnyIslandOpen());
  EXPECT_FALSE(manager->isShowingAgents());
  island(11).open(NotchTab::agents, true);
  EXPECT_TRUE(manager->isShowingAgents());
  EXPECT_FALSE(manager->isTyping());
  surfaceOf(11).key = true;
  surfaceOf(11).textFocus = true;
  EXPECT_TRUE(manager->isTyping());
}

// Up to 12 points outside an open island counts as over it; a closed island never does.
TEST_F(NotchManagerTest, PointerOverOpenIslandHasAMargin) {
  manager->start();
  pointer->moveTo(QPointF(720, 10));
  EXPECT_FALSE(manager->isPointerOverOpenIsland());
  island(11).open(NotchTab::agents, false);  // 668 × 160
  pointer->moveTo(QPointF(720, 171));
  EXPECT_TRUE(manager->isPointerOverOpenIsland());
  pointer->moveTo(QPointF(720, 173));
  EXPECT_FALSE(manager->isPointerOverOpenIsland());
  pointer->moveTo(QPointF(386 - 12, 50));
  EXPECT_TRUE(manager->isPointerOverOpenIsland());
}

// Only islands the program opened, that the pointer has not moved over, close.
TEST_F(NotchManagerTest, CloseAutomaticallyOpenedLeavesTheUsersIslands) {
  prefs.setDisplayChoice(DisplayChoice::allDisplays);
  manager->start();
  island(11).open(NotchTab::agents, true);
  island(22).open(NotchTab::agents, false);
  manager->closeAutomaticallyOpened();
  EXPECT_FALSE(island(11).model().isOpen());
  EXPECT_TRUE(island(22).model().isOpen());

  island(11).open(NotchTab::agents, true);
  pointer->send(PointerKind::moved, QPointF(720, 50));  // the pointer moves over it
  manager->closeAutomaticallyOpened();
  EXPECT_TRUE(island(11).model().isOpen());
}

TEST_F(NotchManagerTest, ShowBrieflyClosesAfterItsTime) {
  manager->start();
  manager->showBriefly(NotchTab::home, 4);
  EXPECT_TRUE(island(11).model().openedAutomatically());
  scheduler.advance(3999);
  EXPECT_TRUE(island(11).model().isOpen());
  scheduler.advance(1);
  EXPECT_FALSE(island(11).model().isOpen());
}

TEST_F(NotchManagerTest, ShowBrieflyLeavesAnIslandOpenedAgain) {
  manager->start();
  manager->showBriefly(NotchTab::home, 4);
  island(11).open(NotchTab::agents, true);  // another program opening since
  scheduler.advance(4000);
  EXPECT_TRUE(island(11).model().isOpen());
}

// A burst of waiting requests opens the island again and again: the window is ordered front
// once per turn of the event loop, and with one island nobody asks the display where the
// pointer is.
TEST_F(NotchManagerTest, ABurstOfOpensOrdersTheIslandFrontOncePerTurn) {
  manager->start();
  FakeSurface& surface = surfaceOf(11);
  const int before = surface.orderedFront;
  pointer->asked = 0;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(manager->hasPrimaryController());
    manager->open(NotchTab::agents, true);
  }
  EXPECT_TRUE(island(11).model().isOpen());
  EXPECT_EQ(surface.orderedFront, before + 1);
  EXPECT_EQ(pointer->asked, 0);
  QCoreApplication::processEvents();
  manager->open(NotchTab::agents, true);
  EXPECT_EQ(surface.orderedFront, before + 2);
}

// On the user's open island the brief showing only switches the tab.
TEST_F(NotchManagerTest, ShowBrieflyOnTheUsersIslandSwitchesOnly) {
  manager->start();
  island(11).open(NotchTab::agents, false);
  manager->showBriefly(NotchTab::home, 4);
  EXPECT_EQ(island(11).model().tab(), NotchTab::home);
  scheduler.advance(4000);
  EXPECT_TRUE(island(11).model().isOpen());
}

// The controller grows the closed island while the pointer rests on it, and the desktop's
// pointer events reach every island.
TEST_F(NotchManagerTest, HoverGrowsTheClosedIsland) {
  prefs.setOpenOnHover(false);
  manager->start();
  NotchViewModel& model = island(11).model();
  EXPECT_EQ(model.targetSize(), QSizeF(140, 26));
  pointer->send(PointerKind::moved, QPointF(720, 5));
  EXPECT_TRUE(model.isHovering());
  EXPECT_EQ(model.closedSize(), QSizeF(158, 31));
  EXPECT_EQ(model.targetSize(), QSizeF(158, 31));
  EXPECT_EQ(model.bottomRadius(), 13);
  pointer->send(PointerKind::pressed, QPointF(720, 5));
  EXPECT_TRUE(model.isOpen());
  EXPECT_EQ(model.targetSize(), QSizeF(668, 186));
  EXPECT_EQ(model.closedSize(), QSizeF(140, 26));
}

// The window is told the island's outline and bubbles, for desktops that cannot blend its
// transparent rest away: the closed 140 × 26 island spans x 650…790, its body 6 points
// narrower per side.
TEST_F(NotchManagerTest, VisibleShapeIsTheOutline) {
  manager->start();
  QRegion shape = surfaceOf(11).visibleShape;
  EXPECT_TRUE(shape.contains(QPoint(720, 20)));
  EXPECT_TRUE(shape.contains(QPoint(654, 0)));    // the flare widens the top edge
  EXPECT_FALSE(shape.contains(QPoint(652, 20)));  // below it the body is narrower
  EXPECT_FALSE(shape.contains(QPoint(720, 27)));
  // A bubble is drawn as its disc, 24 across, 6 points left of the island.
  island(11).model().setSecondaries({"music"});
  shape = surfaceOf(11).visibleShape;
  EXPECT_TRUE(shape.contains(QPoint(632, 13)));
  EXPECT_FALSE(shape.contains(QPoint(621, 2)));   // the disc's rectangle, beyond its edge
  EXPECT_FALSE(shape.contains(QPoint(646, 13)));  // where the bubble takes presses
  island(11).open(NotchTab::agents, false);
  shape = surfaceOf(11).visibleShape;
  EXPECT_TRUE(shape.contains(QPoint(720, 150)));
  EXPECT_FALSE(shape.contains(QPoint(720, 165)));
}

}  // namespace
