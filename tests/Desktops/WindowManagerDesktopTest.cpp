// The real application's island under the window managers people run: drawn at the top centre
// over a focused full-screen "terminal", never taking its focus, answering hover and clicks,
// letting clicks beside it through, and opening for a permission request above a full-screen
// window on another workspace, where Allow answers through the real bridge. Under sway the
// island runs through XWayland, started as a Wayland session's user would start it.
#include <gtest/gtest.h>

#include <QProcess>
#include <memory>
#include <nlohmann/json.hpp>

#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"
#include "Harness/XvfbBench.h"

namespace {

using WindowManager = XvfbBench::WindowManager;

// A 1440 × 900 screen with a 200-point notch: the closed island's body spans x 626…814,
// y 0…26; opened, its body spans x 400…1040 and the request card's Allow sits at (955, 194).
const QColor kTerminal(40, 160, 90);
const QColor kIsland(Qt::black);
const QPoint kAllow(955, 194);
constexpr int kWait = 60000;

class WindowManagerDesktop : public ::testing::TestWithParam<WindowManager> {
 protected:
  WindowManagerDesktop() : bench({.screenSize = {1440, 900}, .windowManager = GetParam()}) {}

  void TearDown() override {
    if (bridge && bridge->state() != QProcess::NotRunning) {
      bridge->kill();
      bridge->waitForFinished(10000);
    }
  }

  bool waitForScreen(const std::vector<std::pair<QPoint, QColor>>& expected) {
    return bench.waitForPixels(expected, kWait);
  }

  // A green full-screen window that has the focus, as a terminal would.
  std::unique_ptr<BenchWindow> focusedTerminal() {
    auto window = std::make_unique<BenchWindow>(bench, QRect(0, 0, 1440, 900), kTerminal,
                                                /*fullscreen=*/true);
    EXPECT_TRUE(waitUntil([&] { return window->isViewable(); }, kWait));
    // Without a window manager nothing gives a new window the focus.
    if (GetParam() == WindowManager::none) {
      bench.xdotool({"windowfocus", QString::number(window->window())});
    }
    EXPECT_TRUE(waitUntil([&] { return bench.focusedWindow() == window->window(); }, kWait))
        << "the focus is on " << bench.focusedWindow();
    return window;
  }

  void startApplication() {
    config.write("Tamberlyn/Tamberlyn.conf",
                 "[General]\nopenOnHover=false\nfakeNotchWidth=200\nislandStyle=black\n"
                 "didCompleteOnboarding=true\n");
    QProcessEnvironment extra;
    extra.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
    // Wayland users often ask every Qt program for Wayland.
    if (GetParam() == WindowManager::sway) extra.insert("QT_QPA_PLATFORM", "wayland");
    ASSERT_TRUE(bench.startApplication({}, extra)) << bench.error().toStdString();
  }

  // Sends a Bash permission request through the real bridge as Claude Code.
  void ask() {
    const nlohmann::json event = {{"hook_event_name", "PermissionRequest"},
                                  {"session_id", "desktops-1"},
                                  {"cwd", "/tmp"},
                                  {"tool_name", "Bash"},
                                  {"tool_input", {{"command", "make install"}}}};
    bridge = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TAMBERLYN_SUPPORT_DIR", bench.applicationSupportDir());
    bridge->setProcessEnvironment(environment);
    bridge->start(qEnvironmentVariable("TAMBERLYN_BRIDGE"), {"--agent", "claude"});
    ASSERT_TRUE(bridge->waitForStarted(10000));
    bridge->write(QByteArray::fromStdString(event.dump()));
    bridge->closeWriteChannel();
  }

  // Waits until some pixel near `point` is at least this light (a button's face).
  bool waitForLightAt(QPoint point, int lightness) {
    return waitUntil(
        [&] {
          const QImage screen = bench.grabScreen();
          if (screen.isNull()) return false;
          for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
              if (screen.pixelColor(point + QPoint(dx, dy)).lightness() >= lightness) return true;
            }
          }
          return false;
        },
        kWait);
  }

  std::string output() const { return bench.applicationOutput().toStdString(); }

  XvfbBench bench;
  TempDir config;
  std::unique_ptr<QProcess> bridge;
};

TEST_P(WindowManagerDesktop, IslandStaysOnTopUnfocusedAndAnswersRequests) {
  if (!XvfbBench::isInstalled(GetParam())) GTEST_SKIP() << XvfbBench::name(GetParam());
  XVFB_BENCH_OR_SKIP(bench);
  const auto terminal = focusedTerminal();
  startApplication();

  // Closed, at the top centre at its size, above the focused full-screen window.
  ASSERT_TRUE(waitForScreen({{{630, 20}, kIsland},
                             {{810, 20}, kIsland},
                             {{610, 5}, kTerminal},
                             {{720, 30}, kTerminal},
                             {{400, 100}, kTerminal},
                             {{1000, 500}, kTerminal}}))
      << output();
  EXPECT_EQ(bench.focusedWindow(), terminal->window());
  if (GetParam() == WindowManager::sway) {
    EXPECT_TRUE(bench.applicationOutput().contains("running through XWayland")) << output();
  }

  // Moved by someone else, the window goes back.
  const uint32_t island = bench.waitForWindow("^Tamberlyn$", XvfbBench::WindowMatch::byName);
  ASSERT_NE(island, 0u);
  ASSERT_TRUE(bench.xdotool({"windowmove", QString::number(island), "100", "400"}));
  EXPECT_TRUE(waitForScreen({{{630, 20}, kIsland}, {{810, 20}, kIsland}, {{200, 420}, kTerminal}}));

  // Hover grows it, a click opens it, and the terminal keeps the focus.
  ASSERT_TRUE(bench.movePointer({720, 10}));
  EXPECT_TRUE(waitForScreen({{{619, 20}, kIsland}, {{720, 34}, kTerminal}}));
  ASSERT_TRUE(bench.click({720, 10}));
  EXPECT_TRUE(waitForScreen({{{405, 100}, kIsland}, {{1035, 100}, kIsland}, {{720, 400}, kTerminal}}));
  EXPECT_EQ(bench.focusedWindow(), terminal->window());
  EXPECT_TRUE(terminal->presses().isEmpty());

  // A click below the open island reaches the terminal and closes the island; so does a click
  // beside the closed one.
  ASSERT_TRUE(bench.click({720, 400}));
  ASSERT_TRUE(terminal->waitForPresses(1));
  EXPECT_EQ(terminal->presses()[0].rootPosition, QPoint(720, 400));
  // Closed all the way before the next click beside it: a closing island still covers it.
  EXPECT_TRUE(waitForScreen(
      {{{405, 100}, kTerminal}, {{560, 10}, kTerminal}, {{610, 5}, kTerminal}, {{720, 10}, kIsland}}));
  ASSERT_TRUE(bench.click({560, 10}));
  ASSERT_TRUE(terminal->waitForPresses(2));
  EXPECT_EQ(terminal->presses()[1].rootPosition, QPoint(560, 10));

  // Another workspace with a full-screen window of its own. Without a window manager: a
  // full-screen window mapped over the island, which comes back above it.
  if (GetParam() != WindowManager::none) {
    ASSERT_TRUE(bench.switchWorkspace(1));
  }
  const auto other = focusedTerminal();
  EXPECT_TRUE(waitForScreen({{{630, 20}, kIsland}, {{720, 30}, kTerminal}})) << output();

  ask();
  ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}, {{720, 400}, kTerminal}})) << output();
  EXPECT_EQ(bench.focusedWindow(), other->window());
  ASSERT_TRUE(waitForLightAt(kAllow, 200));
  // The card still moves while the island opens.
  ASSERT_TRUE(bench.waitForStill(QRect(kAllow - QPoint(50, 20), QSize(100, 40)), kWait));
  ASSERT_TRUE(bench.click(kAllow));
  ASSERT_TRUE(bridge->waitForFinished(kWait)) << "the bridge still waits";
  EXPECT_EQ(bridge->exitCode(), 0);
  EXPECT_EQ(bridge->readAllStandardOutput().trimmed().toStdString(),
            R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},)"
            R"("hookEventName":"PermissionRequest"}})");
  EXPECT_TRUE(other->presses().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, WindowManagerDesktop,
                         ::testing::Values(WindowManager::none, WindowManager::openbox,
                                           WindowManager::i3, WindowManager::sway),
                         [](const auto& info) {
                           const std::string name = XvfbBench::name(info.param);
                           return name == "none" ? std::string("NoWindowManager") : name;
                         });

}  // namespace
