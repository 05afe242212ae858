// What the stacking guard raises the island over, and what it leaves above it, on a private X
// server: managed windows and window managers' unmanaged frames are covers; menus and
// screen lockers are not, and nothing raises the island over a locker or a locked screen.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Harness/EventLoopWait.h"
#include "Harness/XvfbBench.h"
#include "Platform/StackingGuard.h"
#include "Platform/XcbConnection.h"

namespace {

const QRect kGuardedArea(620, 0, 200, 30);
const QRect kWholeScreen(0, 0, 1440, 900);
constexpr int kGuardWait = 20000;

// An unmanaged (override-redirect) window on a connection of its own, mapped at once. It may
// hold a child as a window manager's frame holds its client; the child is managed once it
// carries WM_STATE.
class UnmanagedWindow {
 public:
  enum class Child { none, unmanaged, managed };

  UnmanagedWindow(const XvfbBench& bench, const QRect& geometry, Child child = Child::none)
      : connection_(bench.display()) {
    xcb_connection_t* c = connection_.get();
    window_ = xcb_generate_id(c);
    const uint32_t values[] = {0xff0000, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_.root(), int16_t(geometry.x()),
                      int16_t(geometry.y()), uint16_t(geometry.width()),
                      uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (child != Child::none) {
      child_ = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, child_, window_, 0, 0,
                        uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
      if (child == Child::managed) manageChild();
      xcb_map_window(c, child_);
    }
    xcb_map_window(c, window_);
    sync();
  }

  xcb_window_t window() const { return window_; }
  // Gives the child WM_STATE (normal), as a window manager does once it manages it.
  void manageChild() {
    const uint32_t state[] = {1, XCB_WINDOW_NONE};
    const xcb_atom_t wmState = connection_.atom("WM_STATE");
    xcb_change_property(connection_.get(), XCB_PROP_MODE_REPLACE, child_, wmState, wmState, 32, 2,
                        state);
    sync();
  }
  // Takes the keyboard, as a screen locker does; true when that worked.
  bool grabKeyboard() {
    xcb_connection_t* c = connection_.get();
    auto grab = ownXcbReply(xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                          XCB_GRAB_MODE_ASYNC),
        nullptr));
    return grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
  }
  void unmap() {
    xcb_unmap_window(connection_.get(), window_);
    sync();
  }
  void raise() {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_.get(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
  }

 private:
  void sync() {
    xcb_connection_t* c = connection_.get();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }

  XcbConnection connection_;
  xcb_window_t window_ = 0;
  xcb_window_t child_ = 0;
};

bool isAbove(const XvfbBench& bench, uint32_t window, uint32_t other) {
  return bench.stackingIndex(window) > bench.stackingIndex(other);
}

// Raises through the guard and waits until the server has carried the raise out: the guard
// only sends it, and the server may answer another client's question about the stack first.
// A question on the guard's own connection is answered after the raise.
void raiseNow(StackingGuard& guard) {
  guard.raise();
  guard.isBelowLocker();
}

// The island the guard keeps up: an unmanaged window at the top centre.
class StackingGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XVFB_BENCH_OR_SKIP(bench);
    island = std::make_unique<UnmanagedWindow>(bench, kGuardedArea);
    guard = std::make_unique<StackingGuard>(bench.display(), island->window(), nullptr);
    ASSERT_TRUE(guard->isActive());
  }

  XvfbBench bench;
  std::unique_ptr<UnmanagedWindow> island;
  std::unique_ptr<StackingGuard> guard;
};

// What a window mapped over the island counts as, told by its kind: covers are raised over,
// the rest stays above.
TEST_F(StackingGuardTest, TellsCoversFromMenusAndLockers) {
  struct Case {
    std::string name;
    std::function<std::unique_ptr<UnmanagedWindow>()> unmanaged;  // null: a managed window
    bool cover;
    bool locker;
  };
  const std::vector<Case> cases = {
      {"managed window", nullptr, true, false},
      {"menu", [&] { return std::make_unique<UnmanagedWindow>(bench, QRect(600, 0, 200, 300)); },
       false, false},
      {"frame of a managed client",
       [&] {
         return std::make_unique<UnmanagedWindow>(bench, kWholeScreen, UnmanagedWindow::Child::managed);
       },
       true, false},
      {"locker", [&] { return std::make_unique<UnmanagedWindow>(bench, kWholeScreen); }, false, true},
      // On one of several monitors a locker's window may be a small part of the screen.
      {"locker of one monitor",
       [&] { return std::make_unique<UnmanagedWindow>(bench, QRect(480, 0, 480, 300)); }, false,
       true},
      {"locker with windows of its own",
       [&] {
         return std::make_unique<UnmanagedWindow>(bench, kWholeScreen, UnmanagedWindow::Child::unmanaged);
       },
       false, true},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    std::unique_ptr<BenchWindow> managed;
    std::unique_ptr<UnmanagedWindow> unmanaged;
    uint32_t over = 0;
    if (item.unmanaged) {
      unmanaged = item.unmanaged();
      over = unmanaged->window();
    } else {
      managed = std::make_unique<BenchWindow>(bench, kWholeScreen, Qt::green);
      over = managed->window();
    }
    EXPECT_EQ(guard->isBelowLocker(), item.locker);
    if (item.cover) {
      EXPECT_TRUE(waitUntil([&] { return isAbove(bench, island->window(), over); }, kGuardWait));
      EXPECT_FALSE(guard->isCovered());
    } else {
      EXPECT_FALSE(guard->isCovered());
      // Asked to come to the front, the island still stays below a locker.
      raiseNow(*guard);
      EXPECT_EQ(isAbove(bench, over, island->window()), item.locker);
    }
  }
}

// A window manager may give its frame's client WM_STATE a little after it maps the frame: the
// frame counts as a cover from then on.
TEST_F(StackingGuardTest, AFrameCountsOnceItsClientIsManaged) {
  UnmanagedWindow frame(bench, kWholeScreen, UnmanagedWindow::Child::unmanaged);
  EXPECT_TRUE(guard->isBelowLocker());
  frame.manageChild();
  EXPECT_TRUE(waitUntil([&] { return isAbove(bench, island->window(), frame.window()); }, kGuardWait));
  EXPECT_FALSE(guard->isBelowLocker());
}

// While a locker is up, a managed window stacked over the island stays there; once the locker
// is gone the island comes back on top. The same holds while the desktop says it is locked.
TEST_F(StackingGuardTest, RaisesNothingWhileLockedAndComesBackAfter) {
  QSignalSpy raises(guard.get(), &StackingGuard::raisedOverCover);
  UnmanagedWindow locker(bench, kWholeScreen);
  BenchWindow window(bench, kWholeScreen, Qt::green);
  raiseNow(*guard);
  EXPECT_TRUE(isAbove(bench, window.window(), island->window()));
  locker.unmap();
  EXPECT_TRUE(waitUntil([&] { return isAbove(bench, island->window(), window.window()); }, kGuardWait));

  guard->setScreenLocked(true);
  BenchWindow another(bench, kWholeScreen, Qt::blue);
  raiseNow(*guard);
  EXPECT_TRUE(isAbove(bench, another.window(), island->window()));
  guard->setScreenLocked(false);
  EXPECT_TRUE(waitUntil([&] { return isAbove(bench, island->window(), another.window()); }, kGuardWait));
  EXPECT_EQ(raises.count(), 2);
}

// Under many frames of managed clients, a locker is found wherever it lies among them, and
// nothing raises the island over it; without one the frames are covers the island is kept above.
TEST_F(StackingGuardTest, FindsALockerAnywhereUnderManyFrames) {
  constexpr int kFrames = 150;
  struct Case {
    const char* name;
    std::optional<int> lockerAfter;  // frames mapped before the locker; none: no locker
  };
  const Case cases[] = {{"right above the island", 0},
                        {"among the frames", kFrames / 2},
                        {"on top", kFrames},
                        {"no locker", std::nullopt}};
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    std::vector<std::unique_ptr<UnmanagedWindow>> frames;
    std::unique_ptr<UnmanagedWindow> locker;
    for (int i = 0; i <= kFrames; ++i) {
      if (item.lockerAfter == i) locker = std::make_unique<UnmanagedWindow>(bench, kWholeScreen);
      if (i == kFrames) break;
      frames.push_back(std::make_unique<UnmanagedWindow>(bench, kWholeScreen,
                                                         UnmanagedWindow::Child::managed));
    }
    EXPECT_EQ(guard->isBelowLocker(), locker != nullptr);
    raiseNow(*guard);
    if (locker) {
      EXPECT_TRUE(isAbove(bench, locker->window(), island->window()));
    } else {
      EXPECT_TRUE(isAbove(bench, island->window(), frames.back()->window()));
    }
  }
}

// A window made while a locker is up lies above it and goes under the locker, but stays above
// a program's full-screen backdrop, an unmanaged window that holds no keyboard.
TEST_F(StackingGuardTest, ANewWindowGoesUnderALockerItWasMadeAbove) {
  island->unmap();
  UnmanagedWindow backdrop(bench, kWholeScreen);
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locker" : "backdrop");
    std::unique_ptr<UnmanagedWindow> locker;
    if (locked) {
      locker = std::make_unique<UnmanagedWindow>(bench, kWholeScreen);
      ASSERT_TRUE(locker->grabKeyboard());
    }
    UnmanagedWindow late(bench, kGuardedArea);
    StackingGuard lateGuard(bench.display(), late.window(), nullptr);
    lateGuard.placeUnderLocker();
    lateGuard.raise();
    EXPECT_TRUE(isAbove(bench, late.window(), backdrop.window()));
    if (locker) { EXPECT_TRUE(isAbove(bench, locker->window(), late.window())); }
    EXPECT_EQ(lateGuard.isBelowLocker(), locked);
  }
}

}  // namespace
