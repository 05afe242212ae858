// The real application on a private X server and a private sound server: the volume keys
// step and glide the sound server's volume and show it on the island, a change made with
// pactl is shown once, a key another client holds stays with it, and the space key toggles
// a real MPRIS player's playback (mpv on the test's private session bus) only over the open
// island.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QProcess>
#include <memory>

#include "Media/MpvPlayer.h"
#include "Platform/XcbConnection.h"
#include "Harness/DesktopTest.h"
#include "Harness/PulseBench.h"

namespace {

// A 1440 × 900 screen, a 200-point notch: the closed island spans x 620…820; with a level
// message its wings widen it to 498…942. Opened it spans x 386…1054.
const QPoint kLeftWing(520, 10);
constexpr int kKeysNormal = 65536;  // the sound server's 100 %

// A window over the whole screen that has the keyboard focus and counts the key presses it
// receives, on a connection of its own.
class KeyWindow {
 public:
  explicit KeyWindow(const XvfbBench& bench)
      : connection_(std::make_unique<XcbConnection>(bench.display())) {
    if (!connection_->isOpen()) return;
    xcb_connection_t* c = connection_->get();
    window_ = xcb_generate_id(c);
    const uint32_t values[] = {DesktopTest::kBelow.rgb() & 0xFFFFFF, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), 0, 0, 1440, 900, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window_);
    connection_->listen([this](const xcb_generic_event_t& event) {
      const uint8_t type = event.response_type & 0x7f;
      if (type == XCB_KEY_PRESS) {
        ++presses_;
      } else if (type == XCB_MAP_NOTIFY || type == XCB_EXPOSE) {
        return;
      }
    });
    sync();
    focus();
  }

  void focus() {
    xcb_set_input_focus(connection_->get(), XCB_INPUT_FOCUS_POINTER_ROOT, window_,
                        XCB_CURRENT_TIME);
    sync();
  }
  void sync() {
    xcb_connection_t* c = connection_->get();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    connection_->drainLater();
  }
  bool isValid() const { return window_ != 0; }
  int presses() const { return presses_; }

 private:
  std::unique_ptr<XcbConnection> connection_;
  uint32_t window_ = 0;
  int presses_ = 0;
};

class HardwareKeys : public DesktopTest {
 protected:
  HardwareKeys() : DesktopTest({.compositor = false}) {}

  void SetUp() override {
    XVFB_BENCH_OR_SKIP(bench);
    PULSE_BENCH_OR_SKIP(pulse);
    PRIVATE_BUS_OR_SKIP(bus);
    ASSERT_TRUE(pulse.setVolume(kKeysNormal * 3 / 10));
    window = std::make_unique<KeyWindow>(bench);
    ASSERT_TRUE(window->isValid());
  }

  void startApplication() {
    QProcessEnvironment extra;
    const QProcessEnvironment sound = pulse.environment();
    for (const char* name :
         {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_COOKIE"}) {
      extra.insert(name, sound.value(name));
    }
    extra.insert(busEnvironment(bus));
    extra.insert("QT_LOGGING_RULES", "tamberlyn.keys.debug=true\ntamberlyn.audio.debug=true");
    // The key window is the window below.
    DesktopTest::startApplication({.environment = extra, .below = QColor()});
  }

  bool waitForLog(const QString& text, int count = 1) {
    return waitUntil([&] { return bench.applicationOutput().count(text) >= count; }, kWait);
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

TEST_F(HardwareKeys, AKeyAnotherClientHoldsStaysWithIt) {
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
  EXPECT_TRUE(bench.isApplicationRunning());
}

TEST_F(HardwareKeys, SpaceTogglesPlaybackOnlyOverTheOpenIsland) {
  MPV_PLAYER_OR_SKIP();
  mpv = std::make_unique<MpvPlayer>(bus);
  ASSERT_TRUE(mpv->start());
  ASSERT_TRUE(waitUntil([&] { return playerStatus() == "Playing"; }, kWait))
      << playerStatus().toStdString();
  startApplication();
  ASSERT_TRUE(bench.movePointer({720, 500}));
  ASSERT_TRUE(bench.key("space"));
  ASSERT_TRUE(waitUntil([&] { return window->presses() == 1; }, kWait));

  // On a loaded machine the first click may come while the closed island still changes (the
  // player's content arriving) and not be taken: click again until it opens, as a user would.
  bool open = false;
  for (int attempt = 0; attempt < 6 && !open; ++attempt) {
    ASSERT_TRUE(bench.click({720, 10}));
    open = waitForScreen({{{405, 100}, kIsland}}, kWait / 6);
  }
  ASSERT_TRUE(open) << keep("keys-space-open");
  ASSERT_TRUE(bench.movePointer({720, 100}));
  ASSERT_TRUE(waitForLog("key 0x20 grabbed")) << bench.applicationOutput().toStdString();
  ASSERT_TRUE(bench.key("space"));
  EXPECT_TRUE(waitUntil([&] { return playerStatus() == "Paused"; }, kWait))
      << playerStatus().toStdString();
  // Shift-space is the window's.
  ASSERT_TRUE(bench.key("shift+space"));
  ASSERT_TRUE(waitUntil([&] { return window->presses() == 3; }, kWait))
      << window->presses();  // the Shift press and the space press

  ASSERT_TRUE(bench.movePointer({200, 600}));
  ASSERT_TRUE(waitForLog("key 0x20 released")) << bench.applicationOutput().toStdString();
  ASSERT_TRUE(bench.key("space"));
  EXPECT_TRUE(waitUntil([&] { return window->presses() == 4; }, kWait)) << window->presses();
  EXPECT_EQ(playerStatus(), "Paused");
}

}  // namespace
