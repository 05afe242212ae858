// The real application's island under the window managers and Wayland compositors people
// run: drawn at the top centre over a focused full-screen "terminal", never taking its focus,
// answering hover and clicks, letting clicks beside it through, and opening for a permission
// request above a full-screen window on another workspace, where Allow answers through the
// real bridge. Under a Wayland compositor the island runs through XWayland, started as a
// Wayland session's user would start it, and the focused window is an X11 one or a native
// Wayland one; there the keys and clicks that reach that window are checked as a user meets
// them: the first click opens and answers, the decision keys and a menu's keys stay with the
// island, and the keyboard comes back.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"
#include "Harness/XvfbBench.h"

namespace {

using WindowManager = XvfbBench::WindowManager;

// A 1440 × 900 screen with a 200-point notch: the closed island's body spans x 626…814,
// y 0…26; opened, its body spans x 400…1040 and the request card's Allow sits at (978, 194).
const QColor kTerminal(40, 160, 90);
const QColor kIsland(Qt::black);
const QPoint kAllow(978, 194);
const QPoint kNotch(720, 10);
const QPoint kParked(100, 850);
// A session row's title on the card; its menu opens below and right of the pointer: a row of
// 26, a separator of 9, then Hide.
const QPoint kRowTitle(470, 60);
const QPoint kJumpRow = kRowTitle + QPoint(40, 4 + 13);
const QPoint kHideRow = kRowTitle + QPoint(40, 4 + 26 + 9 + 13);
constexpr int kWait = 60000;

// The kind of the focused full-screen window.
enum class Focused { x11, wayland };

struct Desktop {
  WindowManager windowManager;
  Focused focused = Focused::x11;
  // GNOME's opt-in that lets an X window grab the keyboard from a Wayland window.
  bool grabsAllowed = false;
};

std::string desktopName(const Desktop& desktop) {
  const std::string name = XvfbBench::name(desktop.windowManager);
  if (desktop.windowManager == WindowManager::none) return "NoWindowManager";
  return name + (desktop.focused == Focused::wayland ? "_WaylandWindow" : "_X11Window") +
         (desktop.grabsAllowed ? "_GrabsAllowed" : "");
}

// The dark grey of the island's menus, lighter than the island and its cards; a highlighted
// row is lighter still.
bool isMenu(QColor c) {
  return c.blue() >= 28 && c.blue() <= 55 && std::abs(c.red() - c.blue()) <= 8 &&
         std::abs(c.green() - c.blue()) <= 8;
}
bool isHighlight(QColor c) {
  return c.blue() >= 60 && c.blue() <= 100 && std::abs(c.red() - c.blue()) <= 8 &&
         std::abs(c.green() - c.blue()) <= 8;
}

const std::string kAllowed =
    R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})";

class WindowManagerDesktop : public ::testing::TestWithParam<Desktop> {
 protected:
  WindowManagerDesktop()
      : bench({.screenSize = {1440, 900},
               .windowManager = GetParam().windowManager,
               .xwaylandGrabsAllowed = GetParam().grabsAllowed}) {}

  WindowManager windowManager() const { return GetParam().windowManager; }

  void TearDown() override {
    if (bridge && bridge->state() != QProcess::NotRunning) {
      bridge->kill();
      bridge->waitForFinished(10000);
    }
  }

  bool waitForScreen(const std::vector<std::pair<QPoint, QColor>>& expected) {
    return bench.waitForPixels(expected, kWait);
  }

  // A green full-screen window of the desktop's kind that has the focus, as a terminal would.
  std::unique_ptr<ReceivingWindow> focusedWindow() {
    if (GetParam().focused == Focused::x11) return focusedTerminal();
    auto window = std::make_unique<WaylandBenchWindow>(bench, kTerminal);
    EXPECT_TRUE(window->isShown()) << window->error().toStdString();
    EXPECT_TRUE(waitUntil([&] { return window->hasKeyboardFocus(); }, kWait));
    return window;
  }

  // A green full-screen X11 window that has the focus, as a terminal would.
  std::unique_ptr<BenchWindow> focusedTerminal() {
    auto window = std::make_unique<BenchWindow>(bench, QRect(0, 0, 1440, 900), kTerminal,
                                                /*fullscreen=*/true);
    EXPECT_TRUE(waitUntil([&] { return window->isViewable(); }, kWait));
    // Without a window manager nothing gives a new window the focus.
    if (windowManager() == WindowManager::none) {
      bench.xdotool({"windowfocus", QString::number(window->window())});
    }
    EXPECT_TRUE(waitUntil([&] { return bench.focusedWindow() == window->window(); }, kWait))
        << "the focus is on " << bench.focusedWindow();
    return window;
  }

  // With the pointer parked, a focused full-screen window of the desktop's kind in `window`,
  // and the application started over it.
  void startOverFocusedWindow(std::unique_ptr<ReceivingWindow>* window, bool openOnHover = false) {
    ASSERT_TRUE(bench.movePointer(kParked));
    *window = focusedWindow();
    ASSERT_FALSE(HasFailure());
    startApplication(openOnHover);
  }

  // `openOnHover`: the island opens as the pointer rests on it, as it does by default.
  void startApplication(bool openOnHover = false) {
    // Beside the compositor's settings where the application reads those too.
    const QString home = bench.settingsHome().isEmpty() ? QString::fromStdString(config.path())
                                                        : bench.settingsHome();
    QDir().mkpath(home + "/Tamberlyn");
    QFile settings(home + "/Tamberlyn/Tamberlyn.conf");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray("[General]\nopenOnHover=") + (openOnHover ? "true" : "false") +
                   "\nfakeNotchWidth=200\nislandStyle=black\ndidCompleteOnboarding=true\n");
    settings.close();
    QProcessEnvironment extra;
    extra.insert("XDG_CONFIG_HOME", home);
    // Wayland users often ask every Qt program for Wayland.
    if (bench.isWayland()) extra.insert("QT_QPA_PLATFORM", "wayland");
    ASSERT_TRUE(bench.startApplication({}, extra)) << bench.error().toStdString();
    // The agents' socket opens once the island has drawn its first frame.
    const QString socket = bench.applicationSupportDir() + QStringLiteral("/zizodu.sock");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, 60000))
        << bench.applicationOutput().toStdString();
  }

  // Starts the real bridge as Claude Code's hooks run it and hands it `event`.
  std::unique_ptr<QProcess> startBridge(const nlohmann::json& event) const {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TAMBERLYN_SUPPORT_DIR", bench.applicationSupportDir());
    process->setProcessEnvironment(environment);
    process->start(qEnvironmentVariable("TAMBERLYN_BRIDGE"), {"--agent", "claude"});
    if (!process->waitForStarted(10000)) return nullptr;
    process->write(QByteArray::fromStdString(event.dump()));
    process->closeWriteChannel();
    return process;
  }

  // Sends a Bash permission request through the real bridge as Claude Code.
  void ask(const std::string& session = "desktops-1") {
    bridge = startBridge({{"hook_event_name", "PermissionRequest"},
                          {"session_id", session},
                          {"cwd", "/tmp"},
                          {"tool_name", "Bash"},
                          {"tool_input", {{"command", "make install"}}}});
    ASSERT_TRUE(bridge);
  }

  // Sends a hook event that asks no answer, as `session` in `/tmp/<session>`; true once the
  // bridge ended with status 0.
  bool tell(const char* hook, const std::string& session) const {
    const auto process = startBridge(
        {{"hook_event_name", hook}, {"session_id", session}, {"cwd", "/tmp/" + session}});
    return process && process->waitForFinished(kWait) &&
           process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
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

  // TAMBERLYN_KEEP_GRABS=<folder> keeps the screen as <folder>/<desktop>-<name>.png; gives
  // the application's output for a failure's message.
  std::string keep(const char* name) const {
    const QString folder = qEnvironmentVariable("TAMBERLYN_KEEP_GRABS");
    if (!folder.isEmpty()) {
      bench.grabScreen().save(QStringLiteral("%1/%2-%3.png")
                                  .arg(folder, QString::fromStdString(desktopName(GetParam())),
                                       QString::fromLatin1(name)));
    }
    return output();
  }

  // The bridge's answer once it ended; empty while it still waits.
  std::string reply() {
    if (!bridge->waitForFinished(kWait)) return {};
    return bridge->readAllStandardOutput().trimmed().toStdString();
  }

  // Waits until `row` of an open row menu, right of its text, looks as `looks` says.
  bool waitForRow(QPoint row, bool (*looks)(QColor)) {
    return waitUntil(
        [&] {
          const QImage screen = bench.grabScreen();
          return !screen.isNull() && looks(screen.pixelColor(row + QPoint(100, 0)));
        },
        kWait);
  }

  // The window received a press at `at` (within a pixel) from its `from`th press on.
  static bool receivedPressAt(const ReceivingWindow& window, qsizetype from, QPoint at) {
    const auto presses = window.presses().mid(from);
    return std::any_of(presses.begin(), presses.end(), [&](const ReceivingWindow::Press& press) {
      return (press.rootPosition - at).manhattanLength() <= 2;
    });
  }

  // Keys the window received from the `from`th on.
  static QStringList keysSince(const ReceivingWindow& window, qsizetype from) {
    return window.keys().mid(from);
  }

  // Keys typed with the pointer away from the island reach `window`, which sees `name`.
  bool keyReaches(const ReceivingWindow& window, const QString& keys, const QString& name) {
    const qsizetype before = window.keys().size();
    // Where the island took the whole keyboard while the pointer rested on it, the user sees
    // their window take it back once the pointer has left, and types then. The pointer glides
    // away as a hand moves it: under mutter, XWayland is not told of a pointer that jumped
    // from the island onto a Wayland window until it moves there again.
    return bench.glidePointer(kParked) &&
           waitUntil([&] { return window.hasKeyboardFocus(); }, kWait) && bench.key(keys) &&
           waitUntil([&] { return keysSince(window, before).contains(name); }, kWait);
  }

  // Grey writing under Allow's capsule, on the dark card: the key's hint.
  bool showsAllowHint() const {
    const QImage below = bench.grabScreen().copy(QRect(kAllow + QPoint(-20, 13), QSize(40, 12)));
    for (int y = 0; y < below.height(); ++y) {
      for (int x = 0; x < below.width(); ++x) {
        if (below.pixelColor(x, y).lightness() > 60) return true;
      }
    }
    return false;
  }

  bool isOpen() const { return bench.grabScreen().pixelColor(405, 100) == kIsland; }

  // Shows the waiting request's card: the island the pointer left may be closing, or closed.
  // On a loaded machine its closing may still be under way when the user looks: they click it
  // open once it has closed.
  bool showCard() {
    if (!bench.movePointer(kNotch)) return false;
    for (int look = 0; look < 3; ++look) {
      bench.waitForStill(QRect(380, 80, 60, 40), 15000);
      if (!isOpen() && !bench.click(kNotch)) return false;
      if (bench.waitForPixels({{{405, 100}, kIsland}}, 10000) && waitForLightAt(kAllow, 200) &&
          isOpen()) {
        return true;
      }
    }
    return false;
  }

  // The pointer rests on the window after answering on the island: the island closes. Under
  // XWayland a resting pointer that the island shrank away from, and that then left over a
  // Wayland window, can still go unnoticed (a known fault of the crossings there; the step that
  // glides off the open island checks the common case strictly): the user then passes over the
  // island and off it again, and it closes.
  void leaveUntilClosed() {
    for (int pass = 0; pass < 3; ++pass) {
      if (bench.waitForPixels({{{405, 100}, kTerminal}}, 5000)) return;
      keep("open-after-leaving");
      if (bench.isWayland()) {
        bench.glidePointer({720, 100});
        bench.glidePointer(kParked);
      } else {
        bench.click(kParked);
      }
    }
    ADD_FAILURE() << "the island stayed open behind the pointer " << output();
  }

  // Waits a fixed time: part of what a user does, never a wait for a condition.
  static void pause(int ms) {
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
  }

  XvfbBench bench;
  TempDir config;
  std::unique_ptr<QProcess> bridge;
};

TEST_P(WindowManagerDesktop, IslandStaysOnTopUnfocusedAndAnswersRequests) {
  if (!XvfbBench::isInstalled(windowManager())) GTEST_SKIP() << XvfbBench::name(windowManager());
  XVFB_BENCH_OR_SKIP(bench);
  ASSERT_TRUE(bench.movePointer(kParked));
  const auto terminal = focusedTerminal();
  startApplication();

  // Closed, at the top centre at its size, above the focused full-screen window.
  ASSERT_TRUE(waitForScreen({{{630, 20}, kIsland},
                             {{810, 20}, kIsland},
                             {{610, 5}, kTerminal},
                             {{720, 30}, kTerminal},
                             {{400, 100}, kTerminal},
                             {{1000, 500}, kTerminal}}))
      << keep("not-closed");
  EXPECT_EQ(bench.focusedWindow(), terminal->window());
  if (bench.isWayland()) {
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
  if (windowManager() != WindowManager::none) {
    ASSERT_TRUE(bench.switchWorkspace(1));
  }
  const auto other = focusedTerminal();
  EXPECT_TRUE(waitForScreen({{{630, 20}, kIsland}, {{720, 30}, kTerminal}})) << output();

  ask();
  ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}, {{720, 400}, kTerminal}})) << keep("request-not-open");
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
                         ::testing::Values(Desktop{WindowManager::none, Focused::x11},
                                           Desktop{WindowManager::openbox, Focused::x11},
                                           Desktop{WindowManager::i3, Focused::x11},
                                           Desktop{WindowManager::sway, Focused::x11}),
                         [](const auto& info) {
                           const std::string name = XvfbBench::name(info.param.windowManager);
                           return name == "none" ? std::string("NoWindowManager") : name;
                         });

// What the user means by a click or a key, with a full-screen window of either kind focused:
// in a fresh session the first click on Allow answers; the first click on the closed island
// opens it; Ctrl+Y over the open island shows its hint, answers and reaches no window, away
// from it it is the focused window's; a row menu's keys act on the menu and reach no window,
// Escape, a click elsewhere or a workspace switch closes it; and afterwards the keyboard is the
// focused window's again, unclicked.
//
// Where nothing can take a key from the focused window, the card over which the pointer rests
// shows no key hint and Ctrl+Y is the window's.
//
// Where a behaviour does not hold yet on a desktop, the case stops there as skipped, naming it.
enum class Behaviour {
  firstClickAnswers,
  pointerLeaves,
  firstClickOpens,
  decisionKeys,
  menuKeys,
  clickClosesMenu,
  workspaceSwitchClosesMenu,
  menuChoiceByKeys,
};

const char* describe(Behaviour behaviour) {
  switch (behaviour) {
    case Behaviour::firstClickAnswers: return "the first click on Allow answers";
    case Behaviour::pointerLeaves: return "the island closes when the pointer leaves, and clicks beside it reach the window";
    case Behaviour::firstClickOpens: return "the first click on the closed island opens it";
    case Behaviour::decisionKeys: return "Ctrl+Y over the open island answers and reaches no window";
    case Behaviour::menuKeys: return "a menu's Down and Escape act on it and the keyboard comes back";
    case Behaviour::clickClosesMenu: return "a click elsewhere closes a menu and the keyboard comes back";
    case Behaviour::workspaceSwitchClosesMenu: return "a workspace switch closes a menu";
    case Behaviour::menuChoiceByKeys: return "Down and Return choose in a menu and the keyboard comes back";
  }
  return "";
}

struct NotYet {
  Desktop desktop;
  Behaviour behaviour;
};

// The behaviours that do not hold yet, per desktop and kind of focused window.
const std::vector<NotYet> kNotYet = {};

// Where nothing can take a key from the focused window: GNOME's mutter offers no layer-shell,
// and XWayland sees no key while a native Wayland window has the keyboard, unless the user
// allowed XWayland's keyboard grabs.
bool decisionKeysImpossible(const Desktop& desktop) {
  return desktop.windowManager == WindowManager::mutter && desktop.focused == Focused::wayland &&
         !desktop.grabsAllowed;
}

bool holdsOn(const Desktop& desktop, Behaviour behaviour) {
  for (const NotYet& entry : kNotYet) {
    if (entry.desktop.windowManager == desktop.windowManager &&
        entry.desktop.focused == desktop.focused && entry.behaviour == behaviour) {
      return false;
    }
  }
  return true;
}

// Stops the case as skipped when `behaviour` and what follows do not hold yet here.
#define SKIP_UNLESS_HOLDS(behaviour)                                                   \
  if (!holdsOn(GetParam(), behaviour)) {                                               \
    GTEST_SKIP() << "not yet on " << desktopName(GetParam()) << ": " << describe(behaviour); \
  }

class IslandInput : public WindowManagerDesktop {};

TEST_P(IslandInput, ClicksAndKeysGoWhereTheUserMeans) {
  if (!XvfbBench::isInstalled(windowManager())) GTEST_SKIP() << XvfbBench::name(windowManager());
  XVFB_BENCH_OR_SKIP(bench);
  std::unique_ptr<ReceivingWindow> window;
  ASSERT_NO_FATAL_FAILURE(startOverFocusedWindow(&window));

  // Closed, at the top centre, above the focused full-screen window, which keeps the keyboard.
  ASSERT_TRUE(waitForScreen({{{630, 20}, kIsland},
                             {{810, 20}, kIsland},
                             {{610, 5}, kTerminal},
                             {{720, 30}, kTerminal},
                             {{1000, 500}, kTerminal}}))
      << keep("not-closed");
  keep("closed");
  EXPECT_TRUE(window->hasKeyboardFocus());

  SKIP_UNLESS_HOLDS(Behaviour::firstClickAnswers);
  // A fresh session: a request opens the island while the pointer rests elsewhere; the user
  // reads it, goes straight to Allow and clicks once.
  ask("desktops-1");
  ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}, {{720, 400}, kTerminal}})) << output();
  ASSERT_TRUE(waitForLightAt(kAllow, 200));
  pause(3000);
  keep("request");
  ASSERT_TRUE(bench.click(kAllow));
  EXPECT_EQ(reply(), kAllowed) << "the first click on Allow did not answer";
  EXPECT_TRUE(window->presses().isEmpty());
  // Where the island takes the whole keyboard for a card's keys while the pointer rests on
  // it, the keyboard comes back once the card is answered.
  EXPECT_TRUE(waitUntil([&] { return window->hasKeyboardFocus(); }, kWait));

  if (decisionKeysImpossible(GetParam())) {
    // No key of the card can work here: with the pointer over the island the card offers
    // none, and Ctrl+Y is the focused window's. The user goes back to their window first.
    ASSERT_TRUE(bench.movePointer(kParked));
    leaveUntilClosed();
    ask("desktops-keys");
    ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}})) << output();
    ASSERT_TRUE(waitForLightAt(kAllow, 200)) << keep("no-keys-card") << output();
    ASSERT_TRUE(bench.movePointer({720, 150}));
    EXPECT_TRUE(bench.waitForStill(QRect(560, 140, 480, 70), 15000));
    keep("no-hint");
    EXPECT_FALSE(showsAllowHint()) << "a key hint where no key can work";
    const qsizetype keysBefore = window->keys().size();
    ASSERT_TRUE(bench.key("ctrl+y"));
    EXPECT_TRUE(waitUntil([&] { return keysSince(*window, keysBefore).contains("y"); }, kWait))
        << "ctrl+y over the island did not reach the focused window";
    EXPECT_EQ(bridge->state(), QProcess::Running);
    ASSERT_TRUE(bench.click(kAllow));
    EXPECT_EQ(reply(), kAllowed);
  }

  SKIP_UNLESS_HOLDS(Behaviour::pointerLeaves);
  // The island the user went to closes once the pointer has glided off it onto the window.
  ASSERT_TRUE(bench.glidePointer(kParked));
  pause(1500);
  EXPECT_FALSE(isOpen()) << keep("open-after-leaving") << "open 1.5 s after the pointer left";
  ASSERT_TRUE(waitForScreen({{{405, 100}, kTerminal}, {kNotch, kIsland}})) << output();
  // On its way to clicks beside and below the closed island the pointer passes over it; each
  // click reaches the window.
  qsizetype pressesBefore = window->presses().size();
  for (const QPoint at : {QPoint(520, 10), QPoint(720, 60), QPoint(920, 5)}) {
    ASSERT_TRUE(bench.glidePointer(at));
    ASSERT_TRUE(bench.click(at));
    EXPECT_TRUE(waitUntil([&] { return receivedPressAt(*window, pressesBefore, at); }, 10000))
        << keep("click-beside") << "the click at " << at.x() << "," << at.y()
        << " did not reach the window";
  }
  // Opened by a click, it closes 1.5 s after the pointer glided away; a click elsewhere right
  // after leaving reaches the window and leaves it closed.
  for (const QPoint away : {QPoint(720, 600), QPoint(1200, 60)}) {
    ASSERT_TRUE(bench.glidePointer(kNotch));
    ASSERT_TRUE(bench.click(kNotch));
    ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}})) << "the click did not open it";
    pause(500);
    pressesBefore = window->presses().size();
    ASSERT_TRUE(bench.glidePointer(away));
    if (away.y() < 100) {
      ASSERT_TRUE(bench.click(away));
    }
    pause(1500);
    EXPECT_FALSE(isOpen()) << keep("open-after-leaving") << "open 1.5 s after the pointer left";
    if (away.y() < 100) {
      EXPECT_TRUE(waitUntil([&] { return receivedPressAt(*window, pressesBefore, away); }, 10000))
          << "the click beside the open island did not reach the window";
    }
    ASSERT_TRUE(waitForScreen({{{405, 100}, kTerminal}})) << output();
  }
  // A request while the pointer rests on the window: the island opens for it with no key
  // hint, and what the user types reaches the window, every key.
  ask("desktops-away");
  ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}})) << output();
  ASSERT_TRUE(waitForLightAt(kAllow, 200));
  pause(1000);
  EXPECT_FALSE(showsAllowHint()) << keep("hint-away") << "a key hint with the pointer away";
  {
    const qsizetype keysBefore = window->keys().size();
    ASSERT_TRUE(bench.key("a"));
    ASSERT_TRUE(bench.key("b"));
    EXPECT_TRUE(waitUntil(
        [&] {
          const QStringList typed = keysSince(*window, keysBefore);
          return typed.contains("a") && typed.contains("b");
        },
        kWait))
        << "typed a b, the window got " << keysSince(*window, keysBefore).join(' ').toStdString();
  }
  EXPECT_EQ(bridge->state(), QProcess::Running);
  ASSERT_TRUE(bench.glidePointer(kAllow));
  ASSERT_TRUE(bench.click(kAllow));
  EXPECT_EQ(reply(), kAllowed);

  SKIP_UNLESS_HOLDS(Behaviour::firstClickOpens);
  // Closed (by the pointer leaving it), one click opens it.
  ASSERT_TRUE(bench.movePointer(kParked));
  leaveUntilClosed();
  ASSERT_TRUE(waitForScreen({{{405, 100}, kTerminal}, {kNotch, kIsland}})) << output();
  pressesBefore = window->presses().size();
  ASSERT_TRUE(bench.movePointer(kNotch));
  // Between the agent's mark and its activity grid, which moves while the agent works.
  EXPECT_TRUE(bench.waitForStill(QRect(640, 0, 160, 30), 15000))
      << "the hovered island does not come to rest";
  keep("hovered");
  ASSERT_TRUE(bench.click(kNotch));
  EXPECT_TRUE(waitForScreen({{{405, 100}, kIsland}})) << "the first click did not open it";
  keep("opened");
  EXPECT_EQ(window->presses().size(), pressesBefore);
  // The user reads it; it stays open under the still pointer.
  pause(2000);
  EXPECT_TRUE(isOpen()) << keep("closed-again") << "the island the click opened closed again";

  SKIP_UNLESS_HOLDS(Behaviour::decisionKeys);
  qsizetype before = 0;
  if (!decisionKeysImpossible(GetParam())) {
    // Ctrl+Y with the pointer away from the open island is the focused window's and answers
    // nothing; over the island it answers and reaches no window.
    ASSERT_TRUE(bench.glidePointer(kParked));
    ask("desktops-2");
    ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}})) << output();
    ASSERT_TRUE(waitForLightAt(kAllow, 200));
    EXPECT_TRUE(keyReaches(*window, "ctrl+y", "y")) << "ctrl+y away from the island";
    EXPECT_EQ(bridge->state(), QProcess::Running);
    const QRect allowButton(kAllow - QPoint(60, 14), QSize(120, 40));
    const QImage withoutHint = bench.grabScreen().copy(allowButton);
    ASSERT_TRUE(bench.movePointer({720, 150}));
    EXPECT_TRUE(bench.waitForStill(QRect(560, 140, 480, 70), 15000));
    keep("hint");
    // The key's hint shows under Allow once the island takes the key.
    EXPECT_TRUE(waitUntil([&] { return bench.grabScreen().copy(allowButton) != withoutHint; }, kWait))
        << "no Ctrl+Y hint over the island";
    EXPECT_TRUE(showsAllowHint());
    before = window->keys().size();
    ASSERT_TRUE(bench.key("ctrl+y"));
    EXPECT_EQ(reply(), kAllowed) << "ctrl+y over the island did not answer";
    EXPECT_FALSE(keysSince(*window, before).contains("y")) << keysSince(*window, before).join(' ').toStdString();
  }

  SKIP_UNLESS_HOLDS(Behaviour::menuKeys);
  // A row's menu: Down and Escape act on it and reach no window; the keyboard comes back.
  ASSERT_TRUE(bench.movePointer(kParked));
  ask("desktops-3");
  // The island that answered may still be closing behind the pointer that left it.
  ASSERT_TRUE(showCard()) << keep("no-card") << output();
  ASSERT_TRUE(bench.movePointer(kRowTitle));
  ASSERT_TRUE(bench.click(kRowTitle, 3));
  ASSERT_TRUE(waitForRow(kHideRow, isMenu)) << output();
  keep("menu");
  before = window->keys().size();
  ASSERT_TRUE(bench.key("Down"));
  EXPECT_TRUE(waitForRow(kJumpRow, isHighlight)) << "Down did not move the menu's highlight";
  ASSERT_TRUE(bench.key("Escape"));
  EXPECT_TRUE(waitForRow(kHideRow, [](QColor c) { return !isMenu(c) && !isHighlight(c); }))
      << "Escape did not close the menu";
  EXPECT_TRUE(isOpen()) << "the island closed with the menu";
  EXPECT_TRUE(keysSince(*window, before).isEmpty()) << keysSince(*window, before).join(' ').toStdString();
  EXPECT_TRUE(keyReaches(*window, "x", "x")) << "the keyboard did not come back after Escape";

  SKIP_UNLESS_HOLDS(Behaviour::clickClosesMenu);
  // Opened again, a click elsewhere closes it, and the keyboard comes back.
  ASSERT_TRUE(showCard()) << keep("no-card");
  ASSERT_TRUE(bench.movePointer(kRowTitle));
  ASSERT_TRUE(bench.click(kRowTitle, 3));
  ASSERT_TRUE(waitForRow(kHideRow, isMenu)) << output();
  // The hand glides there: under mutter XWayland is not told of a pointer that jumped off the
  // island onto a Wayland window.
  ASSERT_TRUE(bench.glidePointer({720, 600}));
  ASSERT_TRUE(bench.click({720, 600}));
  EXPECT_TRUE(waitForRow(kHideRow, [](QColor c) { return !isMenu(c) && !isHighlight(c); }))
      << "a click elsewhere did not close the menu";
  keep("menu-closed");
  EXPECT_TRUE(keyReaches(*window, "x", "x")) << "the keyboard did not come back after the click";

  SKIP_UNLESS_HOLDS(Behaviour::workspaceSwitchClosesMenu);
  // A workspace switch closes it too: it neither follows nor waits on the other workspace.
  if (windowManager() != WindowManager::none) {
    ASSERT_TRUE(showCard()) << keep("no-card");
    ASSERT_TRUE(bench.movePointer(kRowTitle));
    ASSERT_TRUE(bench.click(kRowTitle, 3));
    ASSERT_TRUE(waitForRow(kHideRow, isMenu)) << output();
    ASSERT_TRUE(bench.switchWorkspace(1));
    // An empty workspace's grey (sway's) may look like a highlighted row: there it is the
    // colour beside the island too, which the island, once closed, leaves uncovered.
    EXPECT_TRUE(waitUntil(
        [&] {
          const QImage screen = bench.grabScreen();
          if (screen.isNull()) return false;
          const QColor row = screen.pixelColor(kHideRow + QPoint(100, 0));
          if (isMenu(row)) return false;
          return !isHighlight(row) || screen.pixelColor(405, 100) == row;
        },
        kWait))
        << "the menu follows to the other workspace";
    keep("menu-other-workspace");
    ASSERT_TRUE(bench.switchWorkspace(0));
    EXPECT_TRUE(waitForRow(kHideRow, [](QColor c) { return !isMenu(c) && !isHighlight(c); }))
        << "the menu is still open after the workspace switch";
    // Back on their workspace, the user sees their window take the keyboard again (the window
    // manager gives it back a moment after the switch) before they turn to the island; the
    // pointer is away from the island, which takes the card's keys while it rests there.
    ASSERT_TRUE(bench.movePointer(kParked));
    EXPECT_TRUE(waitUntil([&] { return window->hasKeyboardFocus(); }, kWait))
        << "the window did not get the keyboard back after the workspace switch";
  }

  SKIP_UNLESS_HOLDS(Behaviour::menuChoiceByKeys);
  // Down, Down and Return choose Hide, which ends the request; the keyboard comes back.
  ASSERT_TRUE(showCard()) << keep("no-card");
  ASSERT_TRUE(bench.movePointer(kRowTitle));
  ASSERT_TRUE(bench.click(kRowTitle, 3));
  ASSERT_TRUE(waitForRow(kHideRow, isMenu)) << output();
  before = window->keys().size();
  ASSERT_TRUE(bench.key("Down"));
  ASSERT_TRUE(bench.key("Down"));
  EXPECT_TRUE(waitForRow(kHideRow, isHighlight)) << "Down did not move the menu's highlight";
  ASSERT_TRUE(bench.key("Return"));
  EXPECT_TRUE(bridge->waitForFinished(kWait)) << "Return in the menu did not hide the session";
  EXPECT_TRUE(keysSince(*window, before).isEmpty()) << keysSince(*window, before).join(' ').toStdString();
  EXPECT_TRUE(keyReaches(*window, "z", "z")) << "the keyboard did not come back after the menu";
}

// Two X11 windows side by side: with a menu of the island open, a click on the window that did
// not have the keyboard closes the menu, and that window keeps the keyboard the window manager
// gave it.
class MenuBesideTwoWindows : public WindowManagerDesktop {};

TEST_P(MenuBesideTwoWindows, TheClickedWindowKeepsTheKeyboard) {
  if (!XvfbBench::isInstalled(windowManager())) GTEST_SKIP() << XvfbBench::name(windowManager());
  XVFB_BENCH_OR_SKIP(bench);
  ASSERT_TRUE(bench.movePointer(kParked));
  BenchWindow left(bench, QRect(0, 0, 720, 900), kTerminal);
  BenchWindow right(bench, QRect(720, 0, 720, 900), QColor(60, 90, 170));
  ASSERT_TRUE(waitUntil([&] { return left.isViewable() && right.isViewable(); }, kWait));
  // The window manager places new windows as it likes; the user puts them side by side.
  ASSERT_TRUE(bench.xdotool({"windowmove", QString::number(right.window()), "760", "100"}));
  startApplication();
  ask("desktops-two-windows");
  ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}, {{1200, 600}, QColor(60, 90, 170)}}))
      << keep("two-windows") << output();
  ASSERT_TRUE(waitForLightAt(kAllow, 200));

  ASSERT_TRUE(bench.click({200, 600}));
  ASSERT_TRUE(waitUntil([&] { return left.hasKeyboardFocus(); }, kWait));
  ASSERT_TRUE(showCard()) << keep("no-card");
  ASSERT_TRUE(bench.movePointer(kRowTitle));
  ASSERT_TRUE(bench.click(kRowTitle, 3));
  ASSERT_TRUE(waitForRow(kHideRow, isMenu)) << output();
  keep("menu-over-two-windows");
  ASSERT_TRUE(bench.click({1200, 600}));
  EXPECT_TRUE(waitForRow(kHideRow, [](QColor c) { return !isMenu(c) && !isHighlight(c); }))
      << "a click on the other window did not close the menu";
  EXPECT_TRUE(waitUntil([&] { return right.hasKeyboardFocus(); }, kWait))
      << "the clicked window did not get the keyboard";
  const qsizetype leftBefore = left.keys().size();
  const qsizetype rightBefore = right.keys().size();
  ASSERT_TRUE(bench.key("x"));
  ASSERT_TRUE(bench.key("y"));
  EXPECT_TRUE(waitUntil([&] { return keysSince(right, rightBefore).contains("y"); }, kWait))
      << "the keys went elsewhere: " << keysSince(left, leftBefore).join(' ').toStdString();
  EXPECT_TRUE(keysSince(left, leftBefore).isEmpty());
  ASSERT_TRUE(showCard()) << keep("no-card");
  ASSERT_TRUE(bench.click(kAllow));
  EXPECT_EQ(reply(), kAllowed);
}

INSTANTIATE_TEST_SUITE_P(, MenuBesideTwoWindows,
                         ::testing::Values(Desktop{WindowManager::openbox, Focused::x11}),
                         [](const auto& info) { return desktopName(info.param); });

// Two menus of the same row, a moment apart, used with the keyboard alone: each one has every
// key typed into it and acts, and no key reaches the focused window. The second menu takes
// the keyboard from a desktop that has just given it back after the first.
class TwoMenusOnARow : public WindowManagerDesktop {
 protected:
  // Right-clicks the row's title and waits for its menu; the user looks at it before typing.
  void openRowMenu() {
    ASSERT_TRUE(bench.click(kRowTitle, 3));
    ASSERT_TRUE(waitForRow(kHideRow, isMenu)) << keep("no-menu") << output();
    pause(300);
  }
};

TEST_P(TwoMenusOnARow, EachMenuKeepsItsKeys) {
  if (!XvfbBench::isInstalled(windowManager())) GTEST_SKIP() << XvfbBench::name(windowManager());
  XVFB_BENCH_OR_SKIP(bench);
  std::unique_ptr<ReceivingWindow> window;
  ASSERT_NO_FATAL_FAILURE(startOverFocusedWindow(&window));
  ASSERT_TRUE(waitForScreen({{{630, 20}, kIsland}, {{720, 30}, kTerminal}})) << keep("not-closed");

  // A request opens the island; the user passes over it and leaves, and it closes. They open
  // it again with a click.
  ask("desktops-two-menus");
  ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}})) << output();
  ASSERT_TRUE(waitForLightAt(kAllow, 200));
  ASSERT_TRUE(bench.glidePointer({720, 150}));
  ASSERT_TRUE(bench.glidePointer(kParked));
  leaveUntilClosed();
  ASSERT_TRUE(bench.glidePointer(kNotch));
  ASSERT_TRUE(showCard()) << keep("no-card") << output();
  ASSERT_TRUE(bench.glidePointer(kRowTitle));
  const qsizetype before = window->keys().size();

  // The first menu: Down and Return choose "Jump to Session", which closes the menu.
  ASSERT_NO_FATAL_FAILURE(openRowMenu());
  ASSERT_TRUE(bench.key("Down"));
  EXPECT_TRUE(waitForRow(kJumpRow, isHighlight)) << keep("first-menu") << "Down in the first menu";
  ASSERT_TRUE(bench.key("Return"));
  EXPECT_TRUE(waitForRow(kHideRow, [](QColor c) { return !isMenu(c) && !isHighlight(c); }))
      << keep("first-menu-open") << "Return did not close the first menu";
  EXPECT_TRUE(keysSince(*window, before).isEmpty())
      << "the first menu's keys reached the window: "
      << keysSince(*window, before).join(' ').toStdString();

  // The second menu, 1.2 s later: Down, Down and Return choose Hide, which ends the request.
  pause(1200);
  ASSERT_NO_FATAL_FAILURE(openRowMenu());
  ASSERT_TRUE(bench.key("Down"));
  ASSERT_TRUE(bench.key("Down"));
  EXPECT_TRUE(waitForRow(kHideRow, isHighlight))
      << keep("second-menu") << "Down in the second menu";
  ASSERT_TRUE(bench.key("Return"));
  EXPECT_TRUE(bridge->waitForFinished(kWait))
      << "Return in the second menu did not hide the session";
  EXPECT_TRUE(keysSince(*window, before).isEmpty())
      << "the menus' keys reached the window: "
      << keysSince(*window, before).join(' ').toStdString();
  EXPECT_TRUE(keyReaches(*window, "z", "z")) << "the keyboard did not come back after the menus";
}

INSTANTIATE_TEST_SUITE_P(, TwoMenusOnARow,
                         ::testing::Values(Desktop{WindowManager::openbox, Focused::x11},
                                           Desktop{WindowManager::sway, Focused::x11},
                                           Desktop{WindowManager::sway, Focused::wayland},
                                           Desktop{WindowManager::mutter, Focused::x11},
                                           Desktop{WindowManager::mutter, Focused::wayland},
                                           Desktop{WindowManager::mutter, Focused::x11,
                                                   /*grabsAllowed=*/true},
                                           Desktop{WindowManager::mutter, Focused::wayland,
                                                   /*grabsAllowed=*/true},
                                           Desktop{WindowManager::kwin, Focused::x11},
                                           Desktop{WindowManager::kwin, Focused::wayland}),
                         [](const auto& info) { return desktopName(info.param); });

// The island the user opened shrinks from under the resting pointer as sessions end: the
// pointer, now below it, sends no event, and where the desktop's pointer events reach us the
// leave of our window comes while the pointer stands still. Off the island it closes after
// the hover delay all the same, and stays closed once the pointer goes far away.
class ShrinkingIsland : public WindowManagerDesktop {};

// The agents tab in the open island's header, and the fifth row of five sessions under it.
const QPoint kAgentsTab(471, 18);
const QPoint kFifthRow(720, 357);

TEST_P(ShrinkingIsland, ClosesOnceThePointerIsOffIt) {
  if (!XvfbBench::isInstalled(windowManager())) GTEST_SKIP() << XvfbBench::name(windowManager());
  XVFB_BENCH_OR_SKIP(bench);
  std::unique_ptr<ReceivingWindow> window;
  ASSERT_NO_FATAL_FAILURE(startOverFocusedWindow(&window, /*openOnHover=*/true));
  ASSERT_TRUE(waitForScreen({{{630, 20}, kIsland}, {{720, 30}, kTerminal}})) << keep("not-closed");
  const auto session = [](int i) { return "shrinking-" + std::to_string(i); };
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(tell("SessionStart", session(i)));

  // Opened by pointing at it, on the agents tab, the pointer resting on the fifth row.
  ASSERT_TRUE(bench.glidePointer(kNotch));
  ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}})) << keep("not-opened");
  ASSERT_TRUE(bench.glidePointer(kAgentsTab));
  ASSERT_TRUE(bench.click(kAgentsTab));
  ASSERT_TRUE(waitForScreen({{kFifthRow + QPoint(0, 50), kIsland}})) << keep("no-fifth-row");
  ASSERT_TRUE(bench.glidePointer(kFifthRow));
  EXPECT_TRUE(bench.waitForStill(QRect(400, 0, 640, 420), 15000));
  keep("five-rows");

  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(tell("SessionEnd", session(i)));
  EXPECT_TRUE(bench.waitForPixels({{{405, 60}, kTerminal}, {kNotch, kIsland}}, 10000))
      << keep("open-below-the-pointer") << "open 10 s after it shrank from under the pointer";
  ASSERT_TRUE(bench.glidePointer(kParked));
  pause(1500);
  EXPECT_TRUE(bench.waitForPixels({{{405, 60}, kTerminal}, {kNotch, kIsland}}, 10000))
      << keep("open-after-leaving") << output();
}

// The desktops of the README's table, with both kinds of focused window under the Wayland
// compositors.
const Desktop kEveryDesktop[] = {
    {WindowManager::none, Focused::x11},
    {WindowManager::openbox, Focused::x11},
    {WindowManager::i3, Focused::x11},
    {WindowManager::sway, Focused::x11},
    {WindowManager::sway, Focused::wayland},
    {WindowManager::mutter, Focused::x11},
    {WindowManager::mutter, Focused::wayland},
    {WindowManager::mutter, Focused::wayland, /*grabsAllowed=*/true},
    {WindowManager::kwin, Focused::x11},
    {WindowManager::kwin, Focused::wayland},
};

INSTANTIATE_TEST_SUITE_P(, ShrinkingIsland, ::testing::ValuesIn(kEveryDesktop),
                         [](const auto& info) { return desktopName(info.param); });

INSTANTIATE_TEST_SUITE_P(, IslandInput, ::testing::ValuesIn(kEveryDesktop),
                         [](const auto& info) { return desktopName(info.param); });

}  // namespace

