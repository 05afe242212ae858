// The real application's first start on a private X server: the setup guide comes up, Return
// steps through it to the end and closes it, Claude Code's hooks are in its own settings file,
// and the next start does not show the guide again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"
#include "Harness/ViewGrab.h"
#include "Harness/XvfbBench.h"

namespace {

constexpr int kWait = 60000;
const QString kGuideTitle = QStringLiteral("^Tamberlyn Setup$");

// Whether `window` gets the keyboard focus, as the guide takes it when it is brought forward;
// a key pressed before that goes elsewhere.
bool waitForKeyboardFocus(const XvfbBench& bench, uint32_t window) {
  const QString id = QString::number(window);
  return waitUntil(
      [&] {
        QString focused;
        return bench.xdotool({"getwindowfocus"}, &focused) && focused.trimmed() == id;
      },
      kWait);
}

// A first start in a fresh home and configuration folder.
struct FirstStart {
  TempDir home;
  TempDir config;
  QRect frame;  // the guide's window
};

// Starts the application as on a first start and waits until the guide's window has the
// keyboard. Fails through gtest.
void startFirstTime(XvfbBench& bench, FirstStart& start) {
  QProcessEnvironment extra;
  extra.insert("HOME", QString::fromStdString(start.home.path()));
  extra.insert("XDG_CONFIG_HOME", QString::fromStdString(start.config.path()));
  extra.insert("SHELL", "/bin/sh");
  ASSERT_TRUE(bench.startApplication({}, extra)) << bench.error().toStdString();
  const uint32_t guide =
      bench.waitForWindow(kGuideTitle, XvfbBench::WindowMatch::byName, true, kWait);
  ASSERT_NE(guide, 0u) << bench.applicationOutput().toStdString();
  start.frame = bench.windowGeometry(guide);
  ASSERT_TRUE(waitForKeyboardFocus(bench, guide)) << bench.applicationOutput().toStdString();
}

QString readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

TEST(OnboardingDesktop, FirstStartShowsTheGuideAndReturnStepsThroughIt) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  TempDir home;
  TempDir config;
  const QString homePath = QString::fromStdString(home.path());
  // Claude Code counts as installed once its projects folder exists.
  ASSERT_TRUE(QDir().mkpath(homePath + "/.claude/projects"));
  QProcessEnvironment extra;
  extra.insert("HOME", homePath);
  extra.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
  extra.insert("SHELL", "/bin/sh");
  ASSERT_TRUE(bench.startApplication({}, extra)) << bench.error().toStdString();

  const uint32_t guide =
      bench.waitForWindow(kGuideTitle, XvfbBench::WindowMatch::byName, true, kWait);
  ASSERT_NE(guide, 0u) << bench.applicationOutput().toStdString();
  const QRect frame = bench.windowGeometry(guide);
  EXPECT_EQ(frame.size(), QSize(620, 600));

  // The window takes the keyboard focus when it is brought forward.
  ASSERT_TRUE(waitForKeyboardFocus(bench, guide)) << bench.applicationOutput().toStdString();

  // Claude Code's hooks reach its own settings file.
  const QString settings = homePath + "/.claude/settings.json";
  ASSERT_TRUE(waitUntil([&] { return readFile(settings).contains("tamberlyn-bridge"); }, kWait))
      << bench.applicationOutput().toStdString();

  // Welcome, Agents, Limits, Permissions, Done: the fifth Return finishes the guide.
  const QImage welcome = bench.grabScreen();
  ImageCheck::keepGrab(welcome, "guide-desktop");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(bench.key("Return"));
  ASSERT_TRUE(waitUntil([&] { return bench.grabScreen() != welcome; }, kWait));
  ASSERT_TRUE(bench.windows(kGuideTitle, XvfbBench::WindowMatch::byName).size() == 1);
  ASSERT_TRUE(bench.key("Return"));
  ASSERT_TRUE(waitUntil(
      [&] { return bench.windows(kGuideTitle, XvfbBench::WindowMatch::byName).empty(); }, kWait))
      << bench.applicationOutput().toStdString();

  const QString stored = QString::fromStdString(config.path()) + "/Tamberlyn/Tamberlyn.conf";
  ASSERT_TRUE(waitUntil(
      [&] {
        return QSettings(stored, QSettings::IniFormat).value("didCompleteOnboarding").toBool();
      },
      kWait));
  EXPECT_TRUE(bench.isApplicationRunning());
  ASSERT_TRUE(bench.stopApplication());

  // The second start shows the island but not the guide.
  ASSERT_TRUE(bench.startApplication({}, extra)) << bench.error().toStdString();
  ASSERT_NE(bench.waitForWindow("^Tamberlyn$", XvfbBench::WindowMatch::byName, true, kWait), 0u)
      << bench.applicationOutput().toStdString();
  EXPECT_FALSE(waitUntil(
      [&] { return !bench.windows(kGuideTitle, XvfbBench::WindowMatch::byName).empty(); }, 3000));
}

TEST(OnboardingDesktop, TheLoginSwitchTogglesWhereverItIsClicked) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  FirstStart start;
  ASSERT_NO_FATAL_FAILURE(startFirstTime(bench, start));
  const QRect frame = start.frame;

  // Welcome, Agents, Limits, Permissions: the fourth Return shows the Done step, the one page
  // with the green check at its top.
  const QColor green(0x30, 0xd1, 0x58);
  const auto greenIn = [&](const QRect& area) {
    const QImage screen = bench.grabScreen();
    return screen.isNull() ? 0 : ImageCheck::countOf(screen.copy(area), green, 30);
  };
  const QRect upperHalf(frame.x(), frame.y(), frame.width(), frame.height() / 2);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(bench.key("Return"));
  ASSERT_TRUE(waitUntil([&] { return greenIn(upperHalf) > 200; }, kWait));

  // The switch ends the page's lowest row of white (above the footer's buttons): its knob,
  // left in the track while off.
  const QImage window = bench.grabScreen().copy(frame);
  ImageCheck::keepGrab(window, "guide-done");
  constexpr int kFooter = 100;
  int bottom = -1;
  for (int y = window.height() - kFooter; y >= 0 && bottom < 0; --y) {
    for (int x = 0; x < window.width(); ++x) {
      if (ImageCheck::countOf(window.copy(x, y, 1, 1), Qt::white, 10)) {
        bottom = y;
        break;
      }
    }
  }
  ASSERT_GE(bottom, 0);
  const QRect row(0, bottom - 20, window.width(), 21);
  const QRect knob = ImageCheck::boundsOf(window.copy(row), Qt::white, 10);
  ASSERT_FALSE(knob.isNull());
  // The track is 38 points wide and the knob sits 2 points in: the far end of the track,
  // where the knob goes when on, lies well right of the knob now.
  const QPoint farEnd(frame.x() + knob.right() - 20 + 30, frame.y() + row.y() + 10);
  const QRect track(farEnd.x() - 30, farEnd.y() - 11, 38, 22);
  const QString autostart =
      QString::fromStdString(start.config.path()) + "/autostart/tamberlyn.desktop";

  ASSERT_TRUE(bench.click(farEnd));
  EXPECT_TRUE(waitUntil([&] { return greenIn(track) > 100 && QFile::exists(autostart); }, kWait))
      << bench.applicationOutput().toStdString();
  // The knob is now at that end; a click on it turns the switch off again.
  ASSERT_TRUE(bench.click(farEnd));
  EXPECT_TRUE(waitUntil([&] { return greenIn(track) < 20 && !QFile::exists(autostart); }, kWait))
      << bench.applicationOutput().toStdString();
}

// A drag on the guide's empty background moves its window, through the window manager's own
// move where one runs and by the guide itself on a bare X server; its buttons still act.
class GuideBackgroundDrag : public ::testing::TestWithParam<XvfbBench::WindowManager> {};

TEST_P(GuideBackgroundDrag, MovesTheWindowAndLeavesTheButtonsActing) {
  const XvfbBench::WindowManager desktop = GetParam();
  if (desktop != XvfbBench::WindowManager::none && !XvfbBench::isInstalled(desktop)) {
    GTEST_SKIP() << XvfbBench::name(desktop) << " is missing";
  }
  XvfbBench bench({.windowManager = desktop});
  XVFB_BENCH_OR_SKIP(bench);
  FirstStart start;
  ASSERT_NO_FATAL_FAILURE(startFirstTime(bench, start));
  const uint32_t guide = bench.windows(kGuideTitle, XvfbBench::WindowMatch::byName).at(0);
  const QRect before = bench.windowGeometry(guide);

  // The strip above the progress dots holds nothing.
  const QPoint from(before.x() + 60, before.y() + 10);
  const QPoint by(200, 120);
  // As a hand drags: a step every few milliseconds, the button held until the end.
  ASSERT_TRUE(bench.glidePointer(from));
  ASSERT_TRUE(bench.pressButton());
  ASSERT_TRUE(bench.glidePointer(from + by, 30));
  ASSERT_TRUE(bench.releaseButton());
  ASSERT_TRUE(waitUntil([&] { return bench.windowGeometry(guide).topLeft() != before.topLeft(); },
                        kWait))
      << "the guide stayed where it was";
  // A window manager may still be placing it; wait for it to rest. Its move starts where the
  // pointer is once the drag is told from a click (10 points on), so it may trail by that much.
  QRect after;
  ASSERT_TRUE(waitUntil(
      [&] {
        const QRect now = bench.windowGeometry(guide);
        const bool resting = now == after;
        after = now;
        return resting && (now.topLeft() - (before.topLeft() + by)).manhattanLength() <= 16;
      },
      kWait))
      << "moved to " << after.x() << "," << after.y() << " from " << before.x() << ","
      << before.y();
  EXPECT_EQ(after.size(), before.size());

  // The Welcome step's primary button, at the footer's right end, still goes to the next step.
  const QImage welcome = bench.grabScreen().copy(after);
  ASSERT_TRUE(bench.click(QPoint(after.right() - 80, after.bottom() - 38)));
  EXPECT_TRUE(waitUntil([&] { return bench.grabScreen().copy(after) != welcome; }, kWait));
  EXPECT_EQ(bench.windowGeometry(guide).topLeft(), after.topLeft());
}

INSTANTIATE_TEST_SUITE_P(Desktops, GuideBackgroundDrag,
                         ::testing::Values(XvfbBench::WindowManager::none,
                                           XvfbBench::WindowManager::openbox),
                         [](const auto& info) { return std::string(XvfbBench::name(info.param)); });

// The Permissions step's "Keyboard keys" row says what holds: allowed on an X server, not on
// a Wayland session, where Tamberlyn runs through XWayland and the desktop keeps the keys.
class KeyboardKeysRow : public ::testing::TestWithParam<XvfbBench::WindowManager> {};

TEST_P(KeyboardKeysRow, SaysWhetherTheKeysReachTamberlyn) {
  const XvfbBench::WindowManager desktop = GetParam();
  if (desktop != XvfbBench::WindowManager::none && !XvfbBench::isInstalled(desktop)) {
    GTEST_SKIP() << XvfbBench::name(desktop) << " is missing";
  }
  XvfbBench bench({.windowManager = desktop});
  XVFB_BENCH_OR_SKIP(bench);
  FirstStart start;
  ASSERT_NO_FATAL_FAILURE(startFirstTime(bench, start));
  const QRect frame = start.frame;

  // Welcome, Agents, Limits: the third Return shows the Permissions step, whose first row is
  // the keyboard keys' and whose calendar row below it is orange (no calendar store here).
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bench.key("Return"));
  const QRect keysRow(frame.x() + 48, frame.y() + 207, 524, 60);
  const QRect calendarRow = keysRow.translated(0, 73);
  const auto countIn = [&](const QRect& area, const QColor& colour) {
    const QImage screen = bench.grabScreen();
    return screen.isNull() ? 0 : ImageCheck::countOf(screen.copy(area), colour, 30);
  };
  ASSERT_TRUE(waitUntil([&] { return countIn(calendarRow, QColor(0xff, 0x9f, 0x0a)) > 20; },
                        kWait))
      << bench.applicationOutput().toStdString();
  // The orange may still be the Limits step's, fading out as the Permissions step comes in.
  ASSERT_TRUE(bench.waitForStill(keysRow | calendarRow, kWait));
  const QImage screen = bench.grabScreen();
  ImageCheck::keepGrab(screen, QStringLiteral("guide-keys-") + XvfbBench::name(desktop));
  const int green = ImageCheck::countOf(screen.copy(keysRow), QColor(0x30, 0xd1, 0x58), 30);
  if (XvfbBench::isWaylandCompositor(desktop)) {
    EXPECT_EQ(green, 0) << "the row says the keys are allowed";
  } else {
    EXPECT_GT(green, 20) << "the row does not say the keys are allowed";
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyboardKeysRow,
                         ::testing::Values(XvfbBench::WindowManager::none,
                                           XvfbBench::WindowManager::sway),
                         [](const auto& info) { return std::string(XvfbBench::name(info.param)); });

}  // namespace
