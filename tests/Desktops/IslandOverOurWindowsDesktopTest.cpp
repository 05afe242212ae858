// The open island over the application's own windows: it is drawn above the setup guide that
// was up before it opened, and above the settings window that a second start brings up while
// it is open. On a bare X server nothing but the application keeps its unmanaged window on
// top; openbox and i3 stand for the window managers.
#include <gtest/gtest.h>

#include "Harness/DesktopTest.h"

namespace {

using WindowManager = XvfbBench::WindowManager;

const QString kOwnGuideTitle = QStringLiteral("^Tamberlyn Setup$");
const QString kOwnSettingsTitle = QStringLiteral("^Tamberlyn Settings$");
const QPoint kOwnWindowsNotch(720, 10);
// The open island's body on its Home tab, within its rounded corners; below its cards only its
// black background shows.
const QRect kOpenHomeBody(420, 0, 600, 158);

class IslandOverOurWindows : public DesktopTest,
                             public ::testing::WithParamInterface<WindowManager> {
 protected:
  IslandOverOurWindows() : DesktopTest({.windowManager = GetParam()}) {}

  uint32_t island() const {
    return bench.waitForWindow("^Tamberlyn$", XvfbBench::WindowMatch::byName);
  }

  bool isOpen() const { return bench.windowGeometry(island()).height() >= 150; }

  // Clicks the notch, again when a click went astray on a loaded machine, until the island
  // is open and at rest.
  bool openIsland() {
    for (int click = 0; click < 3 && !isOpen(); ++click) {
      bench.click(kOwnWindowsNotch);
      waitUntil([&] { return isOpen(); }, 10000);
    }
    return isOpen() && waitForStill(kOpenHomeBody);
  }

  // The island stands above `window` (or the window manager's frame around it) and, where the
  // two meet, its body is what shows: a good share of black, where the window has none.
  ::testing::AssertionResult drawnOver(uint32_t window, const QString& name) {
    const int islandAt = bench.stackingIndex(island());
    const int windowAt = bench.stackingIndex(window);
    if (islandAt <= windowAt) {
      return ::testing::AssertionFailure() << "the island stands at " << islandAt << ", the "
                                           << name.toStdString() << " at " << windowAt << "; "
                                           << keep("below-" + name);
    }
    const QRect shared = kOpenHomeBody & bench.windowGeometry(window);
    if (shared.isEmpty()) return ::testing::AssertionSuccess();
    const int black = count(shared, kIsland, 0);
    if (black * 4 < shared.width() * shared.height()) {
      return ::testing::AssertionFailure() << black << " black pixels in " << shared.width() << "×"
                                           << shared.height() << " shared with the "
                                           << name.toStdString() << "; " << keep("under-" + name);
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_P(IslandOverOurWindows, TheOpenIslandIsDrawnAboveTheGuideAndTheSettings) {
  if (!XvfbBench::isInstalled(GetParam())) GTEST_SKIP() << XvfbBench::name(GetParam());
  ASSERT_NO_FATAL_FAILURE(startApplication({.settings = "didCompleteOnboarding=false\n",
                                            .below = QColor(),
                                            .waitForIsland = false}));
  ASSERT_NO_FATAL_FAILURE(waitForAgentSocket());
  ASSERT_NE(island(), 0u) << bench.applicationOutput().toStdString();

  // A first start brings the guide up after the island. Moved up (where a window manager lets
  // it move), it lies under much of the open island but not under the closed one: the island
  // opens over it.
  const uint32_t guide = bench.waitForWindow(kOwnGuideTitle, XvfbBench::WindowMatch::byName);
  ASSERT_NE(guide, 0u) << bench.applicationOutput().toStdString();
  ASSERT_TRUE(waitForStill(bench.windowGeometry(guide)));
  ASSERT_TRUE(bench.xdotool({"windowmove", QString::number(guide),
                             QString::number(bench.windowGeometry(guide).x()), "60"}));
  ASSERT_TRUE(waitForStill(bench.windowGeometry(guide)));
  ASSERT_TRUE(openIsland()) << keep("not-open");
  EXPECT_TRUE(drawnOver(guide, "guide"));

  // A second start brings the settings window up while the pointer rests on the open island.
  QProcessEnvironment environment;
  environment.insert("HOME", bench.applicationHome());
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
  ASSERT_TRUE(startSecondCopy(environment));
  const uint32_t settings = bench.waitForWindow(kOwnSettingsTitle, XvfbBench::WindowMatch::byName);
  ASSERT_NE(settings, 0u) << bench.applicationOutput().toStdString();
  ASSERT_TRUE(waitForStill(bench.windowGeometry(settings)));
  ASSERT_TRUE(isOpen()) << keep("closed-by-settings");
  // The island goes back on top once the settings window has been stacked over it.
  waitUntil([&] { return bench.stackingIndex(island()) > bench.stackingIndex(settings); }, 10000);
  ASSERT_TRUE(waitForStill(kOpenHomeBody));
  EXPECT_TRUE(drawnOver(settings, "settings"));
  EXPECT_TRUE(drawnOver(guide, "guide"));
}

INSTANTIATE_TEST_SUITE_P(, IslandOverOurWindows,
                         ::testing::Values(WindowManager::none, WindowManager::openbox,
                                           WindowManager::i3),
                         [](const auto& info) {
                           return info.param == WindowManager::none
                                      ? std::string("NoWindowManager")
                                      : std::string(XvfbBench::name(info.param));
                         });

}  // namespace
