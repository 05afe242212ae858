// The island's keys and menus under the desktops people run, with a focused full-screen
// "terminal" that records the keys and presses it receives: the first click on a card's
// button answers, Ctrl+N over the terminal reaches
// it, Ctrl+Y over the open island answers the request and does not; a session row's menu
// takes Escape, Down and Return and closes on a press beside the island or a workspace
// switch; afterwards the terminal has the keyboard again without a click.
#include <gtest/gtest.h>

#include <QProcess>
#include <memory>
#include <nlohmann/json.hpp>

#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"
#include "Harness/XvfbBench.h"

// Named: the test sources are compiled in batches, where another file's anonymous names meet.
namespace island_keyboard {

using WindowManager = XvfbBench::WindowManager;

// A 1440 × 900 screen with a 200-point notch. Open on the agents tab with one request, the
// island spans x 400…1040; the session row's title is at (470, 62) and the card's Allow
// sits at (955, 194). The row's menu opens at the pointer, below and to the right of it.
const QColor kTerminal(40, 160, 90);
const QPoint kRowTitle(470, 62);
const QPoint kInMenu = kRowTitle + QPoint(60, 18);
const QPoint kAllow(955, 194);
const QPoint kBesideIsland(720, 700);
constexpr int kWait = 60000;

class IslandKeyboardDesktop : public ::testing::TestWithParam<WindowManager> {
 protected:
  IslandKeyboardDesktop() : bench({.screenSize = {1440, 900}, .windowManager = GetParam()}) {}

  void TearDown() override {
    if (bridge && bridge->state() != QProcess::NotRunning) {
      bridge->kill();
      bridge->waitForFinished(10000);
    }
  }

  std::unique_ptr<BenchWindow> focusedTerminal() {
    auto window = std::make_unique<BenchWindow>(bench, QRect(0, 0, 1440, 900), kTerminal,
                                                /*fullscreen=*/true);
    EXPECT_TRUE(waitUntil([&] { return window->isViewable(); }, kWait));
    if (GetParam() == WindowManager::none) {
      bench.xdotool({"windowfocus", QString::number(window->window())});
    }
    EXPECT_TRUE(waitUntil([&] { return bench.focusedWindow() == window->window(); }, kWait));
    return window;
  }

  void startApplication() {
    config.write("Tamberlyn/Tamberlyn.conf",
                 "[General]\nopenOnHover=false\nfakeNotchWidth=200\nislandStyle=black\n"
                 "didCompleteOnboarding=true\n");
    QProcessEnvironment extra;
    extra.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
    ASSERT_TRUE(bench.startApplication({}, extra)) << bench.error().toStdString();
    // The closed island is drawn once the application serves.
    ASSERT_TRUE(bench.waitForPixels({{{630, 20}, Qt::black}, {{810, 20}, Qt::black}}, kWait))
        << output();
  }

  // A Bash permission request through the real bridge, as Claude Code sends it.
  void ask() {
    const nlohmann::json event = {{"hook_event_name", "PermissionRequest"},
                                  {"session_id", "keys-1"},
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

  std::string answer() { return bridge->readAllStandardOutput().trimmed().toStdString(); }

  // Some pixel near `point` is at least this light (a button's face).
  bool isLightNear(const QImage& screen, QPoint point, int lightness) const {
    for (int dy = -4; dy <= 4; ++dy) {
      for (int dx = -4; dx <= 4; ++dx) {
        if (screen.pixelColor(point + QPoint(dx, dy)).lightness() >= lightness) return true;
      }
    }
    return false;
  }

  bool waitForCard() {
    return waitUntil([&] { return isLightNear(bench.grabScreen(), kAllow, 200); }, kWait) &&
           bench.waitForStill(QRect(kAllow - QPoint(50, 20), QSize(100, 40)), kWait);
  }

  bool waitForClosed() { return bench.waitForPixels({{{405, 100}, kTerminal}}, kWait); }

  // The menu's dark grey face, unlike the black island and the green terminal.
  static bool isMenuFace(const QColor& colour) {
    return colour.red() >= 25 && colour.red() <= 60 && std::abs(colour.red() - colour.green()) < 8;
  }
  bool waitForMenu(bool shown) {
    return waitUntil([&] { return isMenuFace(bench.grabScreen().pixelColor(kInMenu)) == shown; },
                     kWait);
  }
  bool openRowMenu() {
    return bench.movePointer(kRowTitle) && bench.click(kRowTitle, 3) && waitForMenu(true);
  }

  std::string output() const { return bench.applicationOutput().toStdString(); }

  XvfbBench bench;
  TempDir config;
  std::unique_ptr<QProcess> bridge;
};

TEST_P(IslandKeyboardDesktop, DecisionKeysAndMenusKeepTheirKeysAndGiveTheKeyboardBack) {
  if (!XvfbBench::isInstalled(GetParam())) GTEST_SKIP() << XvfbBench::name(GetParam());
  XVFB_BENCH_OR_SKIP(bench);
  const auto terminal = focusedTerminal();
  startApplication();

  // In a fresh session, the first click on Allow of the island that opened by itself answers.
  // Not yet under sway: XWayland places the click by the full-screen window's X position,
  // which differs from where sway shows it, and the click lands beside the island.
  if (GetParam() != WindowManager::sway) {
    ASSERT_TRUE(bench.movePointer({100, 850}));
    ask();
    ASSERT_TRUE(waitForCard()) << output();
    ASSERT_TRUE(bench.click(kAllow));
    ASSERT_TRUE(bridge->waitForFinished(kWait)) << "the first click did not answer";
    EXPECT_NE(answer().find("allow"), std::string::npos);
  }

  // With the pointer on the terminal, the card's keys are the terminal's (the island opens by
  // itself again, once the one the user had visited has closed).
  ASSERT_TRUE(bench.movePointer(kBesideIsland));
  ASSERT_TRUE(waitForClosed());
  ask();
  ASSERT_TRUE(waitForCard()) << output();
  ASSERT_TRUE(bench.movePointer(kBesideIsland));
  ASSERT_TRUE(bench.key("ctrl+n"));
  ASSERT_TRUE(waitUntil([&] { return !terminal->keys().isEmpty(); }, kWait))
      << "the terminal got no Ctrl+N";
  EXPECT_EQ(bridge->state(), QProcess::Running) << "Ctrl+N answered from beside the island";

  // Over the open island Ctrl+Y allows, and the terminal sees nothing of it.
  const qsizetype terminalKeys = terminal->keys().size();
  const QRect allowButton(kAllow - QPoint(60, 14), QSize(120, 28));
  const QImage withoutHint = bench.grabScreen().copy(allowButton);
  ASSERT_TRUE(bench.movePointer(kAllow - QPoint(120, 0)));
  // The key's hint shows once the island takes the key.
  ASSERT_TRUE(waitUntil([&] { return bench.grabScreen().copy(allowButton) != withoutHint; }, kWait))
      << "no Ctrl+Y hint";
  ASSERT_TRUE(bench.key("ctrl+y"));
  ASSERT_TRUE(bridge->waitForFinished(kWait)) << "Ctrl+Y over the island did not answer";
  EXPECT_NE(answer().find("allow"), std::string::npos);
  EXPECT_EQ(terminal->keys().size(), terminalKeys);

  // A row's menu takes Escape: it closes, the island stays.
  ask();
  ASSERT_TRUE(waitForCard()) << output();
  ASSERT_TRUE(openRowMenu()) << output();
  ASSERT_TRUE(bench.key("Escape"));
  EXPECT_TRUE(waitForMenu(false));
  EXPECT_TRUE(isLightNear(bench.grabScreen(), kAllow, 200)) << "the island closed with the menu";

  // A press beside the island closes the menu, and the terminal has the keyboard again.
  ASSERT_TRUE(openRowMenu());
  ASSERT_TRUE(bench.click(kBesideIsland));
  EXPECT_TRUE(waitForMenu(false)) << "the menu stays open after a click elsewhere";
  EXPECT_TRUE(waitUntil([&] { return bench.focusedWindow() == terminal->window(); }, kWait));
  ASSERT_TRUE(bench.key("x"));
  EXPECT_TRUE(waitUntil([&] { return terminal->keys().size() > terminalKeys; }, kWait))
      << "the terminal gets no keys after the menu";

  // A workspace switch closes it too.
  if (GetParam() != WindowManager::none) {
    if (!waitUntil([&] { return isLightNear(bench.grabScreen(), kAllow, 200); }, 2000)) {
      ASSERT_TRUE(bench.click({720, 10}));
      ASSERT_TRUE(waitForCard());
    }
    ASSERT_TRUE(openRowMenu());
    ASSERT_TRUE(bench.switchWorkspace(1));
    EXPECT_TRUE(waitForMenu(false)) << "the menu follows to the other workspace";
    ASSERT_TRUE(bench.switchWorkspace(0));
    EXPECT_TRUE(waitForMenu(false));
  }

  // Down, Down and Return choose Hide, which answers the request; the terminal saw none of it.
  if (!waitUntil([&] { return isLightNear(bench.grabScreen(), kAllow, 200); }, 2000)) {
    ASSERT_TRUE(bench.click({720, 10}));
    ASSERT_TRUE(waitForCard());
  }
  const qsizetype keysBeforeMenu = terminal->keys().size();
  ASSERT_TRUE(openRowMenu());
  for (const char* key : {"Down", "Down", "Return"}) ASSERT_TRUE(bench.key(key));
  ASSERT_TRUE(bridge->waitForFinished(kWait)) << "Hide was not chosen";
  EXPECT_TRUE(waitForMenu(false));
  EXPECT_EQ(terminal->keys().size(), keysBeforeMenu) << "the menu's keys reached the terminal";
  EXPECT_TRUE(waitUntil([&] { return bench.focusedWindow() == terminal->window(); }, kWait));
}

INSTANTIATE_TEST_SUITE_P(, IslandKeyboardDesktop,
                         ::testing::Values(WindowManager::none, WindowManager::openbox,
                                           WindowManager::i3, WindowManager::sway),
                         [](const auto& info) {
                           const std::string name = XvfbBench::name(info.param);
                           return name == "none" ? std::string("NoWindowManager") : name;
                         });

}  // namespace island_keyboard
