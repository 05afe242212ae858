// Key grabs on a private X server: what a grabbed key reports, auto-repeat told from new
// presses, a keyboard mapping that moves a key, offered presses taken or handed on, and a busy
// main thread that holds no key and loses no taken press.
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <vector>

#include "Platform/KeyGrab.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "System/SpaceKeyTap.h"
#include "Harness/EventLoopWait.h"
#include "Harness/KeyWindow.h"
#include "Harness/LogCapture.h"
#include "Harness/XvfbBench.h"

namespace {

constexpr quint32 kRaiseVolume = 0x1008FF13;
constexpr quint32 kSpace = 0x20;
constexpr int kGrabWait = 30000;

class KeyGrabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XVFB_BENCH_OR_SKIP(bench);
    grab = std::make_unique<X11KeyGrab>(bench.display());
    ASSERT_EQ(grab->availability(), KeyGrab::Availability::available);
    grab->onKey = [this](const KeyGrab::KeyEvent& event) { events.push_back(event); };
  }

  XvfbBench bench;
  std::unique_ptr<X11KeyGrab> grab;
  std::vector<KeyGrab::KeyEvent> events;
};

TEST_F(KeyGrabTest, ReportsPressesWithTheirModifiersAndRepeats) {
  const LogCapture log;
  ASSERT_TRUE(grab->grab(kRaiseVolume, KeyGrab::Modifiers::any));
  ASSERT_TRUE(bench.key("shift+alt+XF86AudioRaiseVolume"));
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }, kGrabWait));
  EXPECT_TRUE(events[0].pressed);
  EXPECT_FALSE(events[0].repeat);
  EXPECT_TRUE(events[0].shift && events[0].alt);
  EXPECT_FALSE(events[0].control || events[0].super);
  EXPECT_FALSE(events[1].pressed);

  // Held past the keyboard's repeat delay: repeated presses, then one release.
  events.clear();
  ASSERT_TRUE(bench.xdotool({"keydown", "XF86AudioRaiseVolume"}));
  const bool repeated = waitUntil([&] { return events.size() >= 3; }, kGrabWait);
  ASSERT_TRUE(bench.xdotool({"keyup", "XF86AudioRaiseVolume"}));
  ASSERT_TRUE(repeated);
  ASSERT_TRUE(waitUntil([&] { return !events.back().pressed; }, kGrabWait));
  EXPECT_FALSE(events[0].repeat);
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_TRUE(events[i].pressed && events[i].repeat) << i;
  }

  grab->release(kRaiseVolume);
  EXPECT_FALSE(grab->isGrabbed(kRaiseVolume));
  events.clear();
  ASSERT_TRUE(bench.key("XF86AudioRaiseVolume"));
  ASSERT_TRUE(bench.key("XF86AudioRaiseVolume"));
  // Nothing arrives once released; the second key is there to let the first one pass.
  EXPECT_FALSE(waitUntil([&] { return !events.empty(); }, 1000));
  // Without a logging rule that asks for them, the keys leave no line behind.
  if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
    EXPECT_EQ(log.lines(), QStringList()) << log.lines().join('\n').toStdString();
  }
}

TEST_F(KeyGrabTest, FollowsTheKeyToWhereTheMappingPutsIt) {
  ASSERT_TRUE(grab->grab(kRaiseVolume, KeyGrab::Modifiers::none));
  // The key moves from keycode 123 to 200, free on Xvfb's keyboard.
  QProcess xmodmap;
  xmodmap.setProcessEnvironment(bench.environment());
  xmodmap.start("xmodmap", {"-e", "keycode 123 = F13", "-e", "keycode 200 = XF86AudioRaiseVolume"});
  ASSERT_TRUE(xmodmap.waitForFinished(kGrabWait));
  ASSERT_EQ(xmodmap.exitCode(), 0);
  // The grab moves when the mapping notice is read; presses before that reach no one here.
  EXPECT_TRUE(waitUntil(
      [&] {
        if (events.empty()) bench.key("XF86AudioRaiseVolume");
        return !events.empty();
      },
      kGrabWait));
  EXPECT_TRUE(grab->isGrabbed(kRaiseVolume));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].keysym, kRaiseVolume);
}

TEST_F(KeyGrabTest, AnOfferedPressIsTakenOrHandedOnWhole) {
  KeyWindow window(bench.display(), bench.screenSize(), 0x202020);
  ASSERT_TRUE(window.isValid());
  bool take = false;
  int offers = 0;
  grab->onOffer = [&](const KeyGrab::KeyEvent& event) {
    EXPECT_FALSE(event.repeat);
    ++offers;
    return take;
  };

  // Held down since before: not offered, so its release reaches the window with its press.
  ASSERT_TRUE(bench.xdotool({"keydown", "space"}));
  ASSERT_TRUE(waitUntil([&] { return window.presses() == 1; }, kGrabWait));
  EXPECT_FALSE(grab->offer(kSpace, KeyGrab::Modifiers::none));
  EXPECT_FALSE(grab->isGrabbed(kSpace));
  ASSERT_TRUE(bench.xdotool({"keyup", "space"}));
  ASSERT_TRUE(waitUntil([&] { return window.releases() == 1; }, kGrabWait));

  // Not taken: the window gets the press and its release, and the key is given back.
  ASSERT_TRUE(grab->offer(kSpace, KeyGrab::Modifiers::none));
  ASSERT_TRUE(bench.key("space"));
  ASSERT_TRUE(waitUntil([&] { return window.releases() == 2; }, kGrabWait));
  EXPECT_EQ(window.presses(), 2);
  EXPECT_EQ(offers, 1);
  EXPECT_FALSE(grab->isGrabbed(kSpace));
  EXPECT_TRUE(events.empty());

  // Taken: held past the repeat delay, nothing reaches the window; the press, its repeats
  // and its release come to onKey.
  take = true;
  ASSERT_TRUE(grab->offer(kSpace, KeyGrab::Modifiers::none));
  ASSERT_TRUE(bench.xdotool({"keydown", "space"}));
  const bool repeated = waitUntil([&] { return events.size() >= 3; }, kGrabWait);
  ASSERT_TRUE(bench.xdotool({"keyup", "space"}));
  ASSERT_TRUE(repeated);
  ASSERT_TRUE(waitUntil([&] { return !events.back().pressed; }, kGrabWait));
  EXPECT_EQ(offers, 2);
  EXPECT_TRUE(events[0].pressed && !events[0].repeat);
  for (size_t i = 1; i + 1 < events.size(); ++i) EXPECT_TRUE(events[i].repeat) << i;
  EXPECT_TRUE(grab->isGrabbed(kSpace));
  // Another key after it reaches the window, alone: the keyboard was not left frozen.
  ASSERT_TRUE(bench.key("a"));
  EXPECT_TRUE(waitUntil([&] { return window.releases() == 3; }, kGrabWait));
  EXPECT_EQ(window.presses(), 3);
}

// This thread stops running its event loop while the key is offered: the press is taken, as
// last offered, without it, and the keys typed after it reach the window meanwhile.
TEST_F(KeyGrabTest, ABusyMainThreadHoldsNoKey) {
  KeyWindow window(bench.display(), bench.screenSize(), 0x202020);
  ASSERT_TRUE(window.isValid());
  grab->onOffer = [](const KeyGrab::KeyEvent&) { return true; };
  ASSERT_TRUE(grab->offer(kSpace, KeyGrab::Modifiers::none));

  ASSERT_TRUE(bench.xdotool({"key", "space", "g", "h"}));
  EXPECT_TRUE(window.awaitKeysWithoutEventLoop(2, 2, kGrabWait))
      << window.presses() << " presses, " << window.releases() << " releases";

  // Back in the loop: the press and its release come as those of a taken press.
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }, kGrabWait));
  EXPECT_TRUE(events[0].pressed && !events[0].repeat);
  EXPECT_FALSE(events[1].pressed);
  EXPECT_EQ(window.presses(), 2);
}

// A grab destroyed while an offered press waits for this busy thread's answer ends cleanly,
// and the keyboard goes on to the window.
TEST_F(KeyGrabTest, EndsWhileAnOfferedPressWaitsForTheMainThread) {
  KeyWindow window(bench.display(), bench.screenSize(), 0x202020);
  ASSERT_TRUE(window.isValid());
  grab->onOffer = [](const KeyGrab::KeyEvent&) { return true; };
  ASSERT_TRUE(grab->offer(kSpace, KeyGrab::Modifiers::none));
  ASSERT_TRUE(bench.xdotool({"key", "space"}));
  // Within the reading thread's wait for an answer that this thread, not running its event
  // loop, does not give.
  QThread::msleep(50);
  grab.reset();
  ASSERT_TRUE(bench.xdotool({"key", "g"}));
  EXPECT_TRUE(window.awaitKeysWithoutEventLoop(1, 1, kGrabWait))
      << window.presses() << " presses, " << window.releases() << " releases";
}

// The space tap's press taken while this thread was busy, and the key no longer wanted when
// the tap checks again before that press has come: the press still comes, once, and the key
// is given back after its release.
TEST_F(KeyGrabTest, ASpacePressTakenWhileBusyComesThoughTheKeyIsNoLongerWanted) {
  KeyWindow window(bench.display(), bench.screenSize(), 0x202020);
  ASSERT_TRUE(window.isValid());
  ManualClock clock;
  ManualScheduler scheduler(clock);
  SpaceKeyTap tap(std::make_unique<X11KeyGrab>(bench.display()), scheduler);
  bool wanted = true;
  int presses = 0;
  tap.shouldHandle = [&] { return wanted; };
  tap.onPress = [&] { ++presses; };
  ASSERT_TRUE(tap.start());
  ASSERT_TRUE(tap.isTaken());

  // The g behind the space press reaches the window once the press is taken without us.
  ASSERT_TRUE(bench.xdotool({"key", "space", "g"}));
  ASSERT_TRUE(window.awaitKeysWithoutEventLoop(1, 1, kGrabWait));
  wanted = false;
  scheduler.advance(200);

  EXPECT_TRUE(waitUntil([&] { return presses == 1; }, 10000)) << presses;
  EXPECT_TRUE(waitUntil([&] { return !tap.isTaken(); }, kGrabWait));
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(window.presses(), 1);
}

// Keys typed while a taken space press is held, as fast typing overlaps them, reach the window
// in front, each press with its release and in order; the space press stays the tap's alone,
// and the key is taken again once it is up.
TEST_F(KeyGrabTest, KeysTypedWhileATakenSpaceIsHeldReachTheWindowInOrder) {
  KeyWindow window(bench.display(), bench.screenSize(), 0x202020);
  ASSERT_TRUE(window.isValid());
  ManualClock clock;
  ManualScheduler scheduler(clock);
  SpaceKeyTap tap(std::make_unique<X11KeyGrab>(bench.display()), scheduler);
  int presses = 0;
  tap.shouldHandle = [] { return true; };
  tap.onPress = [&] { ++presses; };
  ASSERT_TRUE(tap.start());

  struct Case {
    const char* name;
    QStringList typed;
    QStringList window;
    // Whether the space's release stays the tap's: a key typed while it is held gives the
    // space back, and the window then has its release alone.
    bool releaseSwallowed;
  };
  const Case cases[] = {
      {"alone", {"key", "x", "space", "y"}, {"+x", "-x", "+y", "-y"}, true},
      {"another key tapped while held",
       {"key", "x", "keydown", "space", "key", "y", "keyup", "space", "key", "z"},
       {"+x", "-x", "+y", "-y", "+z", "-z"},
       false},
      {"overlapping presses",
       {"key", "x", "keydown", "space", "keydown", "y", "keyup", "space", "keyup", "y", "key", "z"},
       {"+x", "-x", "+y", "-y", "+z", "-z"},
       false},
      {"rolled over from the key before",
       {"keydown", "x", "keydown", "space", "keyup", "x", "keyup", "space", "key", "z"},
       {"+x", "-x", "+z", "-z"},
       false},
  };
  int expectedPresses = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Offered again once the space is up; the tap checks on its scheduler.
    ASSERT_TRUE(waitUntil(
        [&] {
          scheduler.advance(200);
          return tap.isTaken();
        },
        kGrabWait));
    const int before = int(window.keys().size());
    ASSERT_TRUE(bench.xdotool(c.typed));
    ++expectedPresses;
    const auto received = [&] {
      QStringList keys = window.keys().mid(before);
      if (!c.releaseSwallowed) keys.removeOne(QStringLiteral("-space"));
      return keys;
    };
    EXPECT_TRUE(waitUntil([&] { return received().size() >= c.window.size(); }, kGrabWait));
    // Anything late would show here.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(received(), c.window) << window.keys().mid(before).join(' ').toStdString();
    EXPECT_FALSE(window.keys().mid(before).contains(QStringLiteral("+space")));
    EXPECT_EQ(presses, expectedPresses);
  }
}

}  // namespace
