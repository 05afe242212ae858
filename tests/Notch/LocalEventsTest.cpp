// The application's own events as the island sees them: menus and pop-ups that keep it open,
// and Escape and presses delivered to the application's windows.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include "Notch/LocalEventMonitor.h"
#include "Notch/NotchStateMachine.h"
#include "Notch/NotchViewModel.h"
#include "Notch/PopupWatcher.h"
#include "NotchFakes.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"

namespace {

TEST(PopupWatcher, CountsOpenMenus) {
  PopupWatcher watcher;
  QMenu menu;
  menu.addAction("Item");
  EXPECT_FALSE(watcher.isShowingPopup(nullptr));
  menu.popup(QPoint(100, 100));
  ASSERT_TRUE(waitUntil([&] { return watcher.openMenus() == 1; }));
  EXPECT_TRUE(watcher.isShowingPopup(nullptr));
  menu.hide();
  EXPECT_EQ(watcher.openMenus(), 0);
}

// A menu shown elsewhere (the tray's) counts between aboutToShow and aboutToHide, once.
TEST(PopupWatcher, CountsWatchedMenusOnce) {
  PopupWatcher watcher;
  auto menu = std::make_unique<QMenu>();
  watcher.watch(menu.get());
  Q_EMIT menu->aboutToShow();
  Q_EMIT menu->aboutToShow();
  EXPECT_EQ(watcher.openMenus(), 1);
  Q_EMIT menu->aboutToHide();
  EXPECT_EQ(watcher.openMenus(), 0);
  // A menu destroyed while open no longer keeps the island open.
  Q_EMIT menu->aboutToShow();
  menu.reset();
  EXPECT_EQ(watcher.openMenus(), 0);
}

class LocalEvents : public ::testing::Test {
 public:
  LocalEvents()
      : scheduler(clock),
        prefs(QString::fromStdString(dir.file("prefs.conf"))),
        model(makeScreen(1, QRectF(0, 0, 1440, 900), 32), 200) {
    IslandEnvironment env;
    env.prefs = &prefs;
    env.scheduler = &scheduler;
    env.pointer = &pointer;
    env.editingText = &editing;
    machine = std::make_unique<NotchStateMachine>(model, surface, std::move(env));
    machine->setScreenFrame(QRectF(0, 0, 1440, 900));
    monitor = std::make_unique<LocalEventMonitor>(*machine, &panel);
  }

  TempDir dir;
  ManualClock clock;
  ManualScheduler scheduler;
  Preferences prefs;
  NotchViewModel model;
  FakeSurface surface;
  FakePointer pointer;
  bool editing = false;
  QWindow panel;
  QWindow other;
  std::unique_ptr<NotchStateMachine> machine;
  std::unique_ptr<LocalEventMonitor> monitor;
};

TEST_F(LocalEvents, EscapeInAnyWindowClosesTheOpenIsland) {
  machine->open(NotchTab::agents, false);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&other, &escape);
  EXPECT_FALSE(model.isOpen());
}

TEST_F(LocalEvents, EscapeWhileTypingStaysWithTheField) {
  machine->open(NotchTab::agents, false);
  editing = true;
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&other, &escape);
  EXPECT_TRUE(model.isOpen());
}

// A press that reaches one of the application's windows acts like one from the desktop.
TEST_F(LocalEvents, PressOnTheIslandsWindowOpensIt) {
  pointer.moveTo(QPointF(720, 10));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(410, 10), QPointF(720, 10), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&panel, &press);
  EXPECT_TRUE(model.isOpen());
  EXPECT_FALSE(model.openedAutomatically());
}

// Under XWayland leaving the island's window is the only sign that the pointer went away. A
// compositor that catches up with the window's new place reports a leave under a still pointer
// and enters again once it has: a leave just after the window moved or changed size waits for
// that, while one at any other time is taken at once.
class LeavingWindow : public LocalEvents {
 public:
  LeavingWindow() {
    panel.setGeometry(536, 0, 368, 60);
    monitor = std::make_unique<LocalEventMonitor>(*machine, &panel, /*leaveMeansGone=*/true,
                                                  nullptr);
    pointer.moveTo(QPointF(720, 10));
    machine->open(NotchTab::agents, false);
  }

  void cross(QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(&panel, &event);
  }
  // Lets every close the machine scheduled fall due.
  void waitOutHoverDelay() { scheduler.advance(1000); }
  // Runs the event loop for longer than a held leave waits.
  static void outlastHeldLeave() {
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() > 2000; }, 3000);
  }
};

TEST_F(LeavingWindow, LeaveAfterTheWindowGrewWaitsForTheCompositorToEnterAgain) {
  panel.setGeometry(352, 0, 736, 177);
  cross(QEvent::Leave);
  waitOutHoverDelay();
  EXPECT_TRUE(model.isOpen()) << "closed before the compositor could enter again";
  cross(QEvent::Enter);
  // Long after, nothing of the held leave is left to close it.
  outlastHeldLeave();
  waitOutHoverDelay();
  EXPECT_TRUE(model.isOpen());
}

// A busy compositor may take over a second to enter again.
TEST_F(LeavingWindow, LeaveAfterTheWindowGrewWaitsForACompositorThatLooksLate) {
  panel.setGeometry(352, 0, 736, 177);
  cross(QEvent::Leave);
  QElapsedTimer timer;
  timer.start();
  waitUntil([&] { return timer.elapsed() > 1000; }, 2000);
  waitOutHoverDelay();
  EXPECT_TRUE(model.isOpen()) << "closed before a busy compositor could enter again";
  cross(QEvent::Enter);
  outlastHeldLeave();
  waitOutHoverDelay();
  EXPECT_TRUE(model.isOpen());
}

TEST_F(LeavingWindow, LeaveAfterTheWindowGrewClosesWhenNoEnterFollows) {
  panel.setGeometry(352, 0, 736, 177);
  cross(QEvent::Leave);
  // Meanwhile the window changes a little, for the compositor to look again.
  EXPECT_TRUE(waitUntil([&] { return panel.width() == 737; }));
  EXPECT_TRUE(waitUntil([&] {
    waitOutHoverDelay();
    return !model.isOpen();
  }));
}

TEST_F(LeavingWindow, LeaveOfAStillWindowClosesAfterTheHoverDelay) {
  cross(QEvent::Leave);
  waitOutHoverDelay();
  EXPECT_FALSE(model.isOpen());
}

// The X server places the pointer over our window only while the compositor gives it the
// pointer there: asked, it finds the pointer gone where no leave came, or where enters took a
// leave back.
class AskingServer : public LeavingWindow {
 public:
  AskingServer() {
    monitor = std::make_unique<LocalEventMonitor>(
        *machine, &panel, /*leaveMeansGone=*/true, nullptr,
        [this] { return std::optional<bool>(serverPlacesPointerOnWindow); });
  }
  // The pointer moves a little over the open island.
  void moveOnIsland() {
    pointer.moveTo(QPointF(720, 10 + (++moves % 2)));
    machine->handle(NotchStateMachine::Event::moved);
  }

  bool serverPlacesPointerOnWindow = true;
  int moves = 0;
};

TEST_F(AskingServer, PointerFoundElsewhereWithoutALeaveClosesTheIsland) {
  cross(QEvent::Enter);
  moveOnIsland();
  serverPlacesPointerOnWindow = false;
  EXPECT_TRUE(waitUntil([&] { return machine->isPointerGone(); }, 30'000));
  waitOutHoverDelay();
  EXPECT_FALSE(model.isOpen());
}

TEST_F(AskingServer, PointerRestingOnTheIslandKeepsItOpen) {
  cross(QEvent::Enter);
  moveOnIsland();
  outlastHeldLeave();
  waitOutHoverDelay();
  EXPECT_TRUE(model.isOpen());
  EXPECT_FALSE(machine->isPointerGone());
}

}  // namespace
