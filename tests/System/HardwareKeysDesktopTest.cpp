// The real application on a private X server and a private sound server: the volume keys
// step and glide the sound server's volume and show it on the island, a change made with
// pactl is shown once, a key another client holds stays with it until it lets go, and the
// space key toggles a real MPRIS player's playback (mpv on the test's private session bus) only
// over the open island, while the keys typed with it reach the window.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QProcess>
#include <memory>

#include "Media/MpvPlayer.h"
#include "Platform/XcbConnection.h"
#include "Harness/DesktopTest.h"
#include "Harness/KeyWindow.h"
#include "Harness/PulseBench.h"

namespace {

// A 1440 × 900 screen, a 200-point notch: the closed island spans x 620…820; with a level
// message its wings widen it to 498…942. Opened it spans x 386…1054.
const QPoint kLeftWing(520, 10);
// Covered by the open island only, away from its content and from the glow its artwork casts
// around it.
const QPoint kOpenIslandOnly(1020, 100);
constexpr int kKeysNormal = 65536;  // the sound server's 100 %

class HardwareKeys : public DesktopTest {
 protected:
  HardwareKeys() : DesktopTest({.compositor = false}) {}

  void SetUp() override {
    XVFB_BENCH_OR_SKIP(bench);
    PULSE_BENCH_OR_SKIP(pulse);
    PRIVATE_BUS_OR_SKIP(bus);
    ASSERT_TRUE(pulse.setVolume(kKeysNormal * 3 / 10));
    window = std::make_unique<KeyWindow>(bench.display(), bench.screenSize(), kBelow.rgb());
    ASSERT_TRUE(window->isValid());
  }

  void startApplication(bool openOnHover = false) {
    QProcessEnvironment extra;
    const QProcessEnvironment sound = pulse.environment();
    for (const char* name :
         {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_COOKIE"}) {
      extra.insert(name, sound.value(name));
    }
    extra.insert(busEnvironment(bus));
    extra.insert("QT_LOGGING_RULES", "tamberlyn.keys.debug=true\ntamberlyn.audio.debug=true");
    // The key window is the window below.
    DesktopTest::startApplication(
        {.openOnHover = openOnHover, .environment = extra, .below = QColor()});
  }

  bool waitForLog(const QString& text, int count = 1) {
    return waitUntil([&] { return bench.applicationOutput().count(text) >= count; }, kWait);
  }

  // A playing mpv, the application, a space press that reaches the window, and the island
  // opened by a click.
  void playAndOpenIsland(bool openOnHover = false) {
    MPV_PLAYER_OR_SKIP();
    mpv = std::make_unique<MpvPlayer>(bus);
    ASSERT_TRUE(mpv->start()) << mpv->startFailure();
    ASSERT_TRUE(waitUntil([&] { return playerStatus() == "Playing"; }, kWait))
        << playerStatus().toStdString();
    startApplication(openOnHover);
    ASSERT_TRUE(bench.movePointer({720, 500}));
    ASSERT_TRUE(bench.key("space"));
    ASSERT_TRUE(waitUntil([&] { return window->presses() == 1; }, kWait));

    // On a loaded machine the first click may come while the closed island still changes (the
    // player's content arriving) and not be taken: click again until it opens, as a user
    // would.
    bool open = false;
    for (int attempt = 0; attempt < 6 && !open; ++attempt) {
      ASSERT_TRUE(bench.click({720, 10}));
      open = waitForScreen({{kOpenIslandOnly, kIsland}}, kWait / 6);
    }
    ASSERT_TRUE(open) << keep("keys-space-open");
  }

  // The player's state as playerctl reads it: "Playing", "Paused", …
  QString playerStatus() const { return mpv ? mpv->playerctl({"status"}) : QString(); }

  // Waits until the volume stays the same for half a second; its value then.
  int settledVolume() {
    int last = -2;
    int stable = 0;
    waitUntil(
        [&] {
          const int now = pulse.volume();
          stable = now == last ? stable + 1 : 0;
          last = now;
          return stable >= 5;
        },
        kWait);
    return last;
  }

  // Runs `program` (xdotool on the bench's display, or pactl on the sound server) while the
  // screen is watched for the level message it brings: the message shows for 1.6 s only,
  // and a loaded machine may take longer than that to start and end the program.
  bool showsWhileRunning(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool shown = waitForScreen({{kLeftWing, kIsland}});
    // The event loop of the wait may have seen it end already.
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(kWait);
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
           shown;
  }
  bool keyShowsLevel(const QString& key) {
    return showsWhileRunning("xdotool", {"key", key}, bench.environment());
  }

  static void pause(int ms) {
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
  }

  PulseBench pulse;
  PrivateBus bus;
  std::unique_ptr<KeyWindow> window;
  std::unique_ptr<MpvPlayer> mpv;
};

TEST_F(HardwareKeys, VolumeKeysStepAndGlideTheServersVolume) {
  startApplication();
  ASSERT_TRUE(waitForLog("key 0x1008ff13 grabbed")) << bench.applicationOutput().toStdString();

  EXPECT_TRUE(keyShowsLevel("XF86AudioRaiseVolume")) << keep("keys-volume-shown");
  EXPECT_TRUE(waitUntil([&] { return pulse.volume() == kKeysNormal * 3 / 8; }, kWait))
      << pulse.volume();
  // The message goes after 1.6 s.
  EXPECT_TRUE(waitForScreen({{kLeftWing, kBelow}, {{720, 10}, kIsland}})) << keep("keys-volume-gone");
  EXPECT_EQ(window->presses(), 0);

  // Held with Shift and Alt, the volume glides at a quarter of the speed and stops with the
  // release, below the top that it would reach after about 2.5 s.
  ASSERT_TRUE(bench.xdotool({"keydown", "shift+alt+XF86AudioRaiseVolume"}));
  const bool glided = waitUntil([&] { return pulse.volume() > kKeysNormal * 2 / 5; }, kWait);
  ASSERT_TRUE(bench.xdotool({"keyup", "shift+alt+XF86AudioRaiseVolume"}));
  ASSERT_TRUE(glided) << pulse.volume();
  const int released = settledVolume();
  EXPECT_LT(released, kKeysNormal) << bench.applicationOutput().toStdString();
  pause(1000);
  EXPECT_EQ(pulse.volume(), released);
  EXPECT_TRUE(bench.isApplicationRunning());
}

// An output amplified to 150 % elsewhere: raising leaves it there, lowering steps down from it.
TEST_F(HardwareKeys, RaisingNeverLowersAnAmplifiedOutput) {
  ASSERT_TRUE(pulse.setVolume(kKeysNormal * 3 / 2));
  startApplication();
  ASSERT_TRUE(waitForLog("key 0x1008ff13 grabbed")) << bench.applicationOutput().toStdString();

  // The key was taken and shown.
  EXPECT_TRUE(keyShowsLevel("XF86AudioRaiseVolume")) << keep("keys-amplified-shown");
  EXPECT_EQ(settledVolume(), kKeysNormal * 3 / 2);
  ASSERT_TRUE(bench.key("XF86AudioLowerVolume"));
  EXPECT_TRUE(waitUntil([&] { return pulse.volume() == kKeysNormal * 23 / 16; }, kWait))
      << pulse.volume();
}

TEST_F(HardwareKeys, AnOutsideChangeIsShownOnce) {
  startApplication();
  ASSERT_TRUE(waitForLog("key 0x1008ff13 grabbed")) << bench.applicationOutput().toStdString();
  EXPECT_TRUE(showsWhileRunning(
      "pactl", {"set-sink-volume", "@DEFAULT_SINK@", QString::number(kKeysNormal / 2)},
      pulse.environment()))
      << keep("keys-outside-shown");
  ASSERT_TRUE(waitForLog("outside volume change to 0.500"))
      << bench.applicationOutput().toStdString();
  pause(1000);
  EXPECT_EQ(bench.applicationOutput().count("outside volume change"), 1)
      << bench.applicationOutput().toStdString();
}

TEST_F(HardwareKeys, AKeyAnotherClientHoldsStaysWithItUntilItLetsGo) {
  XcbConnection other(bench.display());
  ASSERT_TRUE(other.isOpen());
  int othersPresses = 0;
  other.listen([&](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) == XCB_KEY_PRESS) ++othersPresses;
  });
  // Keycode 123 is XF86AudioRaiseVolume on Xvfb's keyboard.
  xcb_generic_error_t* error = xcb_request_check(
      other.get(), xcb_grab_key_checked(other.get(), 0, other.root(), XCB_MOD_MASK_ANY, 123,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_EQ(error, nullptr);

  startApplication();
  ASSERT_TRUE(waitForLog("key 0x1008ff13 is held by another client"))
      << bench.applicationOutput().toStdString();
  ASSERT_TRUE(waitForLog("key 0x1008ff11 grabbed"));
  ASSERT_TRUE(bench.key("XF86AudioRaiseVolume"));
  ASSERT_TRUE(waitUntil([&] { return othersPresses == 1; }, kWait));
  ASSERT_TRUE(bench.key("XF86AudioLowerVolume"));
  EXPECT_TRUE(waitUntil([&] { return pulse.volume() == kKeysNormal / 4; }, kWait))
      << pulse.volume();
  EXPECT_EQ(othersPresses, 1);

  // The other client lets go: the key is taken a few seconds later.
  xcb_ungrab_key(other.get(), 123, other.root(), XCB_MOD_MASK_ANY);
  xcb_flush(other.get());
  ASSERT_TRUE(waitForLog("key 0x1008ff13 grabbed")) << bench.applicationOutput().toStdString();
  ASSERT_TRUE(bench.key("XF86AudioRaiseVolume"));
  EXPECT_TRUE(waitUntil([&] { return pulse.volume() == kKeysNormal * 5 / 16; }, kWait))
      << pulse.volume();
  EXPECT_EQ(othersPresses, 1);
  EXPECT_TRUE(bench.isApplicationRunning());
}

TEST_F(HardwareKeys, SpaceTogglesPlaybackOnlyOverTheOpenIsland) {
  ASSERT_NO_FATAL_FAILURE(playAndOpenIsland());
  if (IsSkipped()) return;
  ASSERT_TRUE(bench.movePointer({720, 100}));
  ASSERT_TRUE(waitForLog("key 0x20 grabbed")) << bench.applicationOutput().toStdString();
  ASSERT_TRUE(bench.key("space"));
  EXPECT_TRUE(waitUntil([&] { return playerStatus() == "Paused"; }, kWait))
      << playerStatus().toStdString();
  // Shift-space is the window's.
  ASSERT_TRUE(bench.key("shift+space"));
  ASSERT_TRUE(waitUntil([&] { return window->presses() == 3; }, kWait))
      << window->presses();  // the Shift press and the space press

  const int releases = bench.applicationOutput().count("key 0x20 released");
  ASSERT_TRUE(bench.movePointer({200, 600}));
  ASSERT_TRUE(waitForLog("key 0x20 released", releases + 1))
      << bench.applicationOutput().toStdString();
  ASSERT_TRUE(bench.key("space"));
  EXPECT_TRUE(waitUntil([&] { return window->presses() == 4; }, kWait)) << window->presses();
  EXPECT_EQ(playerStatus(), "Paused");

  // Typing fast over the island: the keys typed while the taken space is held reach the
  // window in order, each with its press and its release.
  const int grabs = bench.applicationOutput().count("key 0x20 grabbed");
  // The island closed once the pointer left it: opened again by a click.
  bool open = false;
  for (int attempt = 0; attempt < 6 && !open; ++attempt) {
    ASSERT_TRUE(bench.click({720, 10}));
    open = waitForScreen({{kOpenIslandOnly, kIsland}}, kWait / 6);
  }
  ASSERT_TRUE(open) << keep("keys-space-reopen");
  ASSERT_TRUE(bench.movePointer({720, 100}));
  ASSERT_TRUE(waitForLog("key 0x20 grabbed", grabs + 1))
      << bench.applicationOutput().toStdString();
  const qsizetype before = window->keys().size();
  ASSERT_TRUE(bench.xdotool({"key", "x", "keydown", "space", "keydown", "y", "keyup", "space",
                             "keyup", "y", "key", "z"}));
  const QStringList typed = {"+x", "-x", "+y", "-y", "+z", "-z"};
  const auto received = [&] {
    // The space, given back by the key typed while it was held, leaves its release there.
    QStringList keys = window->keys().mid(before);
    keys.removeOne(QStringLiteral("-space"));
    return keys;
  };
  EXPECT_TRUE(waitUntil([&] { return received() == typed; }, kWait))
      << window->keys().mid(before).join(' ').toStdString();
  EXPECT_TRUE(waitUntil([&] { return playerStatus() == "Playing"; }, kWait))
      << playerStatus().toStdString();
}

TEST_F(HardwareKeys, ASpaceBarHeldFromElsewhereStaysWithTheWindow) {
  ASSERT_NO_FATAL_FAILURE(playAndOpenIsland(/*openOnHover=*/true));
  if (IsSkipped()) return;
  // Held down away from the island (which closes), then the pointer opens it by hovering and
  // rests on it while the key is held past the keyboard's repeat delay.
  ASSERT_TRUE(bench.movePointer({720, 500}));
  ASSERT_TRUE(waitForScreen({{kOpenIslandOnly, kBelow}}, kWait)) << keep("keys-held-closed");
  ASSERT_TRUE(bench.xdotool({"keydown", "space"}));
  ASSERT_TRUE(waitUntil([&] { return window->presses() == 2; }, kWait));
  pause(900);
  ASSERT_TRUE(bench.movePointer({720, 10}));
  const bool reopened = waitForScreen({{kOpenIslandOnly, kIsland}}, kWait);
  if (reopened) {
    ASSERT_TRUE(bench.movePointer({720, 100}));
  }
  pause(1200);
  // Not offered while held down: the grab the fresh press needs comes after the release.
  const int grabs = bench.applicationOutput().count("key 0x20 grabbed");
  ASSERT_TRUE(bench.xdotool({"keyup", "space"}));
  ASSERT_TRUE(reopened) << keep("keys-held-open");
  // Every press the window got, repeats too, has its release: no key is left stuck there.
  EXPECT_TRUE(waitUntil([&] { return window->releases() == window->presses(); }, kWait))
      << window->presses() << " presses, " << window->releases() << " releases";
  EXPECT_EQ(playerStatus().toStdString(), "Playing");

  // Up again, the key is taken over the island.
  ASSERT_TRUE(waitForLog("key 0x20 grabbed", grabs + 1)) << bench.applicationOutput().toStdString();
  const int presses = window->presses();
  ASSERT_TRUE(bench.key("space"));
  EXPECT_TRUE(waitUntil([&] { return playerStatus() == "Paused"; }, kWait))
      << playerStatus().toStdString();
  EXPECT_EQ(window->presses(), presses);
}

}  // namespace
