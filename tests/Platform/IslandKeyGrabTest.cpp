// Which way the island's keys can be taken, from what the application knows of its desktop,
// how it tells an X window's keyboard from a Wayland window's on a private X server, and the
// keys taken through a Wayland compositor's input layer.
#include <gtest/gtest.h>

#include <optional>

#include <xcb/xcb.h>

#include "Harness/EventLoopWait.h"
#include "Harness/XvfbBench.h"
#include "Platform/IslandKeyGrab.h"
#include "Platform/WaylandInputLayer.h"
#include "Platform/XcbConnection.h"

namespace {

using Route = IslandKeyGrab::Route;

TEST(IslandKeyGrabRoute, FollowsTheSessionTheLayerAndTheXFocus) {
  struct Case {
    const char* what;
    IslandKeyGrab::Desktop desktop;
    Route expected;
  };
  const Case cases[] = {
      {"an X11 session", {.xwayland = false, .layerShell = false, .xFocusOnXWindow = true},
       Route::x11},
      {"an X11 session, nothing focused", {.xwayland = false, .layerShell = false,
                                            .xFocusOnXWindow = false},
       Route::x11},
      {"XWayland, an X window focused, layer-shell",
       {.xwayland = true, .layerShell = true, .xFocusOnXWindow = true}, Route::x11},
      {"XWayland, an X window focused, no layer-shell",
       {.xwayland = true, .layerShell = false, .xFocusOnXWindow = true}, Route::x11},
      {"XWayland, a Wayland window focused, layer-shell",
       {.xwayland = true, .layerShell = true, .xFocusOnXWindow = false}, Route::inputLayer},
      // GNOME: nothing can take a key from a native window there, unless the user lets an X
      // window grab the whole keyboard.
      {"XWayland, a Wayland window focused, no layer-shell",
       {.xwayland = true, .layerShell = false, .xFocusOnXWindow = false}, Route::none},
      {"XWayland, a Wayland window focused, no layer-shell, keyboard grabs allowed",
       {.xwayland = true, .layerShell = false, .xFocusOnXWindow = false,
        .keyboardGrabAllowed = true},
       Route::keyboardGrab},
      {"XWayland, an X window focused, keyboard grabs allowed",
       {.xwayland = true, .layerShell = false, .xFocusOnXWindow = true,
        .keyboardGrabAllowed = true},
       Route::x11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IslandKeyGrab::route(c.desktop), c.expected) << c.what;
  }
}

// A window on a connection of its own: override-redirect as a window manager's focus holder
// is, or a child of `parent`.
uint32_t makeWindow(XcbConnection& connection, uint32_t parent, bool overrideRedirect) {
  xcb_connection_t* c = connection.get();
  const uint32_t window = xcb_generate_id(c);
  const uint32_t values[] = {overrideRedirect ? 1u : 0u};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent ? parent : connection.root(), 0, 0, 40,
                    40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, window);
  xcb_flush(c);
  return window;
}

void focus(XcbConnection& connection, uint32_t window) {
  xcb_set_input_focus(connection.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  free(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));
}

TEST(IslandKeyGrabFocus, TellsAClientsWindowFromNoneAndAFocusHolder) {
  XvfbBench bench({.windowManager = XvfbBench::WindowManager::openbox});
  XVFB_BENCH_OR_SKIP(bench);
  BenchWindow client(bench, QRect(0, 0, 400, 300), Qt::green);
  ASSERT_TRUE(waitUntil([&] { return bench.focusedWindow() == client.window(); }, 30000));
  X11KeyGrab grab(bench.display());
  EXPECT_TRUE(grab.isFocusOnXWindow()) << "a managed client";

  XcbConnection& connection = client.connection();
  const uint32_t inside = makeWindow(connection, client.window(), false);
  const uint32_t holder = makeWindow(connection, 0, true);
  // The window manager may move the focus back to its client a moment later: the answer
  // counts only while the focus is still where it was put.
  const auto focusedOn = [&](uint32_t window) -> std::optional<bool> {
    for (int attempt = 0; attempt < 20; ++attempt) {
      focus(connection, window);
      const bool answer = grab.isFocusOnXWindow();
      if (bench.focusedWindow() == (window == XCB_NONE ? 0u : window)) return answer;
      waitUntil([] { return false; }, 100);
    }
    return std::nullopt;
  };
  EXPECT_EQ(focusedOn(inside), std::optional(true)) << "a window inside a managed client";
  EXPECT_EQ(focusedOn(holder), std::optional(false)) << "an unmanaged focus holder";
  EXPECT_EQ(focusedOn(XCB_NONE), std::optional(false)) << "no focus";
  EXPECT_EQ(focusedOn(connection.root()), std::optional(false)) << "the root window";
}

// Under sway with no X window focused the keys come through the input layer: the card's key
// with Control reaches the grab; any other key gives the keyboard back, and the grab stays
// refused until it is let go and taken anew.
TEST(IslandKeyGrabLayer, TakesTheCardKeysAndGivesTheKeyboardBackOnAnyOther) {
  if (!XvfbBench::isInstalled(XvfbBench::WindowManager::sway)) GTEST_SKIP() << "sway is missing";
  XvfbBench bench({.windowManager = XvfbBench::WindowManager::sway});
  XVFB_BENCH_OR_SKIP(bench);
  WaylandInputLayer layer(bench.waylandEnvironment().value("WAYLAND_DISPLAY").toUtf8());
  ASSERT_TRUE(layer.isValid());
  IslandKeyGrab grab(std::make_unique<X11KeyGrab>(bench.display()), [&] { return &layer; },
                     /*xwayland=*/true);
  std::vector<KeyGrab::KeyEvent> presses;
  grab.onKey = [&](const KeyGrab::KeyEvent& event) {
    if (event.pressed) presses.push_back(event);
  };
  constexpr quint32 y = 0x79;

  ASSERT_TRUE(grab.grab(y, KeyGrab::Modifiers::control));
  ASSERT_TRUE(waitUntil([&] { return layer.hasKeyboard(); }, 30000));
  ASSERT_TRUE(bench.key("ctrl+y"));
  ASSERT_TRUE(waitUntil([&] { return !presses.empty(); }, 30000));
  EXPECT_EQ(presses.front().keysym, y);
  EXPECT_TRUE(presses.front().control);

  // Y alone is typing, not the card's key.
  ASSERT_TRUE(bench.key("y"));
  EXPECT_TRUE(waitUntil([&] { return !layer.hasKeyboard(); }, 30000));
  EXPECT_EQ(presses.size(), 1u);
  EXPECT_FALSE(grab.isGrabbed(y));
  EXPECT_FALSE(grab.grab(y, KeyGrab::Modifiers::control)) << "taken again while still wanted";

  grab.release(y);
  EXPECT_TRUE(grab.grab(y, KeyGrab::Modifiers::control));
  EXPECT_TRUE(waitUntil([&] { return layer.hasKeyboard(); }, 30000));
}

}  // namespace
