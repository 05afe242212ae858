// The island of the real application under a real pointer and keyboard on a private X server:
// the click that opens the closed island opens the tab an agent needs and nothing else, the
// decision keys work over the open island while another window has the keyboard and never
// away from it, text selected on a card copies with Ctrl+C over the island and from its menu,
// and a session row's menu, beyond the island's edge, takes the pointer and, while it is open
// only, the keyboard.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QProcess>
#include <memory>
#include <nlohmann/json.hpp>

#include "Harness/DesktopTest.h"
#include "Platform/XcbConnection.h"

namespace {

using nlohmann::json;

// A 1440 × 900 screen with a 200-point notch: opened, the island's body spans x 400…1040; the
// first permission card's Allow button sits at (978, 194).
const QColor kBelow = DesktopTest::kBelow;
const QColor kIsland = DesktopTest::kIsland;
const QPoint kNotch(720, 10);
const QPoint kOverIsland(720, 150);
const QPoint kAway(200, 600);
const QPoint kPointerAllow(978, 194);
const QPoint kProjectTitle(470, 60);
constexpr int kWait = DesktopTest::kWait;

// A window over the whole screen that has the keyboard focus and counts the key presses it
// receives, on a connection of its own.
class KeyWindow {
 public:
  explicit KeyWindow(const XvfbBench& bench)
      : connection_(std::make_unique<XcbConnection>(bench.display())) {
    if (!connection_->isOpen()) return;
    xcb_connection_t* c = connection_->get();
    window_ = xcb_generate_id(c);
    const uint32_t values[] = {kBelow.rgb() & 0xFFFFFF, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), 0, 0, 1440, 900, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window_);
    connection_->listen([this](const xcb_generic_event_t& event) {
      if ((event.response_type & 0x7f) == XCB_KEY_PRESS) ++presses_;
    });
    sync();
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    sync();
  }
  void sync() {
    xcb_connection_t* c = connection_->get();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  bool isValid() const { return window_ != 0; }
  uint32_t id() const { return window_; }
  int presses() const { return presses_; }

 private:
  std::unique_ptr<XcbConnection> connection_;
  uint32_t window_ = 0;
  int presses_ = 0;
};

// The dark grey of the island's menus, lighter than the island and its cards.
bool isMenu(QColor c) {
  return c.blue() >= 28 && c.blue() <= 55 && std::abs(c.red() - c.blue()) <= 8 &&
         std::abs(c.green() - c.blue()) <= 8;
}

json permissionRequest(const std::string& session) {
  return {{"hook_event_name", "PermissionRequest"},
          {"session_id", session},
          {"cwd", "/tmp/site"},
          {"tool_name", "Bash"},
          {"tool_input", {{"command", "git push --force"}}}};
}

const std::string kAllowed =
    R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})";

class IslandPointerDesktop : public DesktopTest {
 protected:
  IslandPointerDesktop() : DesktopTest({.screenSize = {1440, 900}, .compositor = false}) {}

  // The key window stands below the application in place of the fixture's plain one.
  void start(bool openOnHover = false) {
    XVFB_BENCH_OR_SKIP(bench);
    window = std::make_unique<KeyWindow>(bench);
    ASSERT_TRUE(window->isValid());
    QProcessEnvironment extra;
    extra.insert("QT_LOGGING_RULES", "tamberlyn.keys.debug=true");
    startApplication({.openOnHover = openOnHover, .environment = extra, .below = QColor()});
  }

  void TearDown() override {
    if (bridge && bridge->state() != QProcess::NotRunning) {
      bridge->kill();
      bridge->waitForFinished(10000);
    }
  }

  // Some pixel near `point` is at least this light.
  bool lightNear(QPoint point, int lightness) const {
    const QImage screen = bench.grabScreen();
    if (screen.isNull()) return false;
    for (int dy = -4; dy <= 4; ++dy) {
      for (int dx = -4; dx <= 4; ++dx) {
        if (screen.pixelColor(point + QPoint(dx, dy)).lightness() >= lightness) return true;
      }
    }
    return false;
  }

  // Sends a permission request through the real bridge; the island opens on its card.
  void ask() {
    bridge = startBridge(QByteArray::fromStdString(permissionRequest("s1").dump()));
    ASSERT_TRUE(bridge);
    ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}, {{720, 400}, kBelow}}))
        << bench.applicationOutput().toStdString();
    ASSERT_TRUE(waitForButtonAt(kPointerAllow, 150));
  }

  std::string reply() {
    EXPECT_TRUE(bridge->waitForFinished(kWait)) << "the bridge still waits";
    EXPECT_EQ(bridge->exitCode(), 0);
    return bridge->readAllStandardOutput().trimmed().toStdString();
  }

  // Waits until `row` of the menu, right of its text, shows as `looks` says; keeps the screen
  // as `shot`.
  bool waitForRow(QPoint row, bool (*looks)(QColor), const char* shot) {
    QImage screen;
    const bool shown = waitUntil(
        [&] {
          screen = bench.grabScreen();
          return !screen.isNull() && looks(screen.pixelColor(row + QPoint(100, 0)));
        },
        kWait);
    const QString folder = qEnvironmentVariable("TAMBERLYN_KEEP_GRABS");
    if (!folder.isEmpty()) screen.save(folder + "/" + shot + ".png");
    return shown;
  }

  // Keeps the screen as <name>.png in the folder TAMBERLYN_KEEP_GRABS names, when it is set.
  void keepScreen(const char* name) const {
    const QString folder = qEnvironmentVariable("TAMBERLYN_KEEP_GRABS");
    if (!folder.isEmpty()) bench.grabScreen().save(folder + "/" + name + ".png");
  }

  bool logSays(const char* text) {
    return waitUntil([&] { return bench.applicationOutput().contains(text); }, kWait);
  }

  std::unique_ptr<KeyWindow> window;
  std::unique_ptr<QProcess> bridge;
};

class ClickOpensTheAgentsTab : public IslandPointerDesktop,
                               public ::testing::WithParamInterface<bool> {};

// An agent waits, the user closed its island: a click on the closed island opens the agents
// tab with the card, whatever the tab switcher's buttons under the click would have chosen.
TEST_P(ClickOpensTheAgentsTab, WhileAnAgentWaits) {
  ASSERT_NO_FATAL_FAILURE(start(/*openOnHover=*/GetParam()));
  ASSERT_NO_FATAL_FAILURE(ask());
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(bench.click(kAway));
    ASSERT_TRUE(waitForScreen({{{405, 100}, kBelow}, {kNotch, kIsland}})) << round;
    // Right of centre, where the open island's Shelf tab comes to lie.
    ASSERT_TRUE(bench.click({round == 1 ? 700 : 740, 12}));
    ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}})) << round;
    EXPECT_TRUE(waitUntil([&] { return lightNear(kPointerAllow, 150); }, kWait))
        << round << bench.applicationOutput().toStdString();
  }
  EXPECT_EQ(bridge->state(), QProcess::Running);  // a click on the island answers nothing
}

INSTANTIATE_TEST_SUITE_P(OpenOnHover, ClickOpensTheAgentsTab, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "on" : "off"; });

// Ctrl+Y with the pointer over the open island allows, while the keyboard stays with another
// window; with the pointer away it is that window's, and answers nothing.
TEST_F(IslandPointerDesktop, CtrlYAllowsOnlyWithThePointerOverTheIsland) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(ask());
  ASSERT_TRUE(bench.movePointer(kAway));
  const int before = window->presses();
  ASSERT_TRUE(bench.key("ctrl+y"));
  ASSERT_TRUE(waitUntil([&] { return window->presses() == before + 2; }, kWait))
      << window->presses();  // Control and Y both reached the window
  EXPECT_FALSE(bench.applicationOutput().contains("key 0x79 grabbed"));
  EXPECT_EQ(bridge->state(), QProcess::Running);

  ASSERT_TRUE(bench.movePointer(kOverIsland));
  ASSERT_TRUE(logSays("key 0x79 grabbed")) << bench.applicationOutput().toStdString();
  ASSERT_TRUE(bench.key("ctrl+y"));
  EXPECT_EQ(reply(), kAllowed);
  // The card went, and the keys went back with it.
  EXPECT_TRUE(logSays("key 0x79 released")) << bench.applicationOutput().toStdString();
  // Only the Control press of the taken Ctrl+Y reached the window.
  EXPECT_TRUE(waitUntil([&] { return window->presses() == before + 3; }, 5000))
      << window->presses();
}

// The CLIPBOARD selection's text as its owner hands it out; empty when nobody owns it.
std::string clipboardText(const XvfbBench& bench) {
  XcbConnection x(bench.display());
  if (!x.isOpen()) return {};
  xcb_connection_t* c = x.get();
  const xcb_window_t requestor = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, requestor, x.root(), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t property = x.atom("TAMBERLYN_TEST_CLIPBOARD");
  xcb_convert_selection(c, requestor, x.atom("CLIPBOARD"), x.atom("UTF8_STRING"), property,
                        XCB_CURRENT_TIME);
  const auto notified = x.waitFor(
      [](const xcb_generic_event_t& event) {
        return (event.response_type & 0x7f) == XCB_SELECTION_NOTIFY;
      },
      kWait);
  if (!notified ||
      reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property == XCB_NONE) {
    return {};
  }
  const auto reply = ownXcbReply(xcb_get_property_reply(
      c, xcb_get_property(c, true, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
      nullptr));
  if (!reply) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     size_t(xcb_get_property_value_length(reply.get())));
}

// A card with selectable text, the button drawn once it has come to rest, and two words of
// its text: that of a plan's paragraph, and the command in a permission's detail box.
struct CopyCase {
  const char* name;
  json request;
  QPoint button;
  int buttonLightness;
  QPoint firstWord;
  const char* first;
  QPoint secondWord;
  const char* second;
};

const CopyCase kCopyCases[] = {
    {"Plan",
     {{"tool_name", "ExitPlanMode"},
      {"tool_input", {{"plan", "# Plan\n\nMove the parser into its own file.\n\n1. Test"}}}},
     {935, 245},
     200,
     {523, 185},
     "parser",
     {460, 185},
     "Move"},
    {"PermissionDetail",
     {{"tool_name", "Bash"}, {"tool_input", {{"command", "git push --force"}}}},
     kPointerAllow,
     150,
     {482, 156},
     "push",
     {453, 156},
     "git"},
};

class CopyDesktop : public IslandPointerDesktop, public ::testing::WithParamInterface<CopyCase> {};

// A word of a card selected with a double-click goes on the clipboard with Ctrl+C over the
// island, while the keyboard stays with another window (which gets only the Control press),
// and from the "Copy" of a right-click on it.
TEST_P(CopyDesktop, SelectedTextCopiesWithCtrlCAndItsMenu) {
  const CopyCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  json event = {{"hook_event_name", "PermissionRequest"}, {"session_id", "s1"}, {"cwd", "/tmp"}};
  event.update(c.request);
  bridge = startBridge(QByteArray::fromStdString(event.dump()));
  ASSERT_TRUE(bridge);
  const bool shown = waitForButtonAt(c.button, c.buttonLightness);
  keepScreen((std::string("copy-") + c.name).c_str());
  ASSERT_TRUE(shown) << bench.applicationOutput().toStdString();
  const auto selectWord = [&](QPoint word) {
    return bench.click(word) && bench.pressButton() && bench.releaseButton();
  };

  ASSERT_TRUE(selectWord(c.firstWord));
  ASSERT_TRUE(logSays("key 0x63 grabbed")) << bench.applicationOutput().toStdString();
  const int before = window->presses();
  ASSERT_TRUE(bench.key("ctrl+c"));
  EXPECT_TRUE(waitUntil([&] { return clipboardText(bench) == c.first; }, kWait))
      << clipboardText(bench);
  EXPECT_TRUE(waitUntil([&] { return window->presses() == before + 1; }, kWait))
      << window->presses();  // only the Control press

  ASSERT_TRUE(selectWord(c.secondWord));
  ASSERT_TRUE(bench.click(c.secondWord, 3));
  const QPoint copyRow = c.secondWord + QPoint(40, 4 + 13);
  ASSERT_TRUE(waitForRow(copyRow, isMenu, (std::string("copy-menu-") + c.name).c_str()))
      << bench.applicationOutput().toStdString();
  ASSERT_TRUE(bench.click(copyRow));
  EXPECT_TRUE(waitUntil([&] { return clipboardText(bench) == c.second; }, kWait))
      << clipboardText(bench);
  EXPECT_EQ(bridge->state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Cards, CopyDesktop, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The session row's menu: a row of 26, a separator of 9, then Hide, below and right of the
// pointer that opened it.
const QPoint kJumpRow = kProjectTitle + QPoint(40, 4 + 13);
const QPoint kHideRow = kProjectTitle + QPoint(40, 4 + 26 + 9 + 13);

// The highlight of a menu row under the pointer or the keyboard: lighter than the menu.
bool isHighlight(QColor c) {
  return c.blue() >= 60 && c.blue() <= 100 && std::abs(c.red() - c.blue()) <= 8 &&
         std::abs(c.green() - c.blue()) <= 8;
}

class SessionRowMenu : public IslandPointerDesktop {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(ask());
    // The island opened for the agent and left the keyboard where it was.
    ASSERT_EQ(bench.focusedWindow(), window->id());
  }

  void openMenu() {
    ASSERT_TRUE(bench.movePointer(kProjectTitle));
    ASSERT_TRUE(bench.click(kProjectTitle, 3));
    ASSERT_TRUE(waitForRow(kHideRow, isMenu, "session-row-menu"))
        << bench.applicationOutput().toStdString();
  }
};

// The session row's context menu, drawn in the island's dark style beyond the row, is chosen
// with the pointer: "Hide" takes the session and its decision away, and the bridge ends.
TEST_F(SessionRowMenu, HidesTheSessionWithThePointer) {
  ASSERT_NO_FATAL_FAILURE(openMenu());
  ASSERT_TRUE(bench.movePointer(kHideRow));
  ASSERT_TRUE(bench.click(kHideRow));
  EXPECT_TRUE(bridge->waitForFinished(kWait)) << bench.applicationOutput().toStdString();
  EXPECT_EQ(bridge->exitCode(), 0);
  EXPECT_EQ(window->presses(), 0);
}

// The open menu has the keyboard: the arrows move its highlight, Return chooses "Hide", and
// the keyboard goes back to the window that had it. No key reached that window meanwhile.
TEST_F(SessionRowMenu, HidesTheSessionByKeyboard) {
  ASSERT_NO_FATAL_FAILURE(openMenu());
  ASSERT_TRUE(waitUntil([&] { return bench.focusedWindow() != window->id(); }, kWait));
  ASSERT_TRUE(bench.key("Down"));
  ASSERT_TRUE(waitForRow(kJumpRow, isHighlight, "session-row-menu-first"));
  ASSERT_TRUE(bench.key("Down"));
  ASSERT_TRUE(waitForRow(kHideRow, isHighlight, "session-row-menu-hide"));
  EXPECT_TRUE(isMenu(pixel(kJumpRow + QPoint(100, 0))));  // the highlight moved on
  ASSERT_TRUE(bench.key("Return"));
  EXPECT_TRUE(bridge->waitForFinished(kWait)) << bench.applicationOutput().toStdString();
  EXPECT_EQ(bridge->exitCode(), 0);
  EXPECT_TRUE(waitUntil([&] { return bench.focusedWindow() == window->id(); }, kWait));
  EXPECT_EQ(window->presses(), 0);
}

// Escape closes the menu, not the island, and hands the keyboard back; the session stays.
TEST_F(SessionRowMenu, EscapeClosesOnlyTheMenu) {
  ASSERT_NO_FATAL_FAILURE(openMenu());
  ASSERT_TRUE(waitUntil([&] { return bench.focusedWindow() != window->id(); }, kWait));
  ASSERT_TRUE(bench.key("Escape"));
  ASSERT_TRUE(waitForRow(kHideRow, [](QColor c) { return !isMenu(c) && !isHighlight(c); },
                         "session-row-menu-closed"));
  EXPECT_TRUE(waitUntil([&] { return bench.focusedWindow() == window->id(); }, kWait));
  EXPECT_TRUE(lightNear(kPointerAllow, 150));  // the island is still open on the card
  EXPECT_EQ(bridge->state(), QProcess::Running);
  // The keyboard is the other window's again.
  ASSERT_TRUE(bench.key("Down"));
  EXPECT_TRUE(waitUntil([&] { return window->presses() == 1; }, kWait)) << window->presses();
}

}  // namespace
