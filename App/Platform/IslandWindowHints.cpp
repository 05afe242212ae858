#include "Platform/IslandWindowHints.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/IslandKeyGrab.h"
#include "Platform/WindowManagerRoundTrip.h"
#include "Platform/XWaylandPresence.h"

namespace {

// How long the opening of a menu waits for the window manager at most; it answers within
// milliseconds.
constexpr int kWindowManagerAnswerMs = 500;

xcb_connection_t* qtConnection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// Interns every name with one round trip.
std::vector<xcb_atom_t> atoms(xcb_connection_t* c, std::initializer_list<const char*> names) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const char* name : names) {
    cookies.push_back(xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name));
  }
  std::vector<xcb_atom_t> result;
  for (const auto& cookie : cookies) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    result.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
    free(reply);
  }
  return result;
}

// A 32-bit property's values; empty when it is missing or of another format.
std::vector<uint32_t> readCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  std::vector<uint32_t> values;
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  free(reply);
  return values;
}

void writeCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                    const std::vector<uint32_t>& values) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                      static_cast<uint32_t>(values.size()), values.data());
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  const xcb_window_t root = tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
  free(tree);
  return root;
}

void sendToWindowManager(xcb_connection_t* c, xcb_window_t root, xcb_window_t window,
                         xcb_atom_t type, std::initializer_list<uint32_t> data) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  int i = 0;
  for (uint32_t value : data) message.data.data32[i++] = value;
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

// A window of this application's: the island, or a menu of it, which may still hold the focus
// when the menu has just closed. Asking for winId() would make a native window: only windows
// that have one are looked at.
bool isOurs(xcb_window_t window) {
  const QWindowList windows = QGuiApplication::allWindows();
  return std::any_of(windows.begin(), windows.end(), [window](QWindow* ours) {
    return ours->handle() && static_cast<xcb_window_t>(ours->winId()) == window;
  });
}

std::vector<xcb_rectangle_t> rectangles(const QRegion& region) {
  std::vector<xcb_rectangle_t> result;
  for (const QRect& r : region) {
    result.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                      static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
  }
  return result;
}

}  // namespace

namespace IslandWindowHints {

QRegion toDevicePixels(const QRegion& region, qreal ratio) {
  if (ratio == 1) return region;
  QRegion result;
  for (const QRect& r : region) {
    const int left = static_cast<int>(std::floor(r.x() * ratio));
    const int top = static_cast<int>(std::floor(r.y() * ratio));
    const int right = static_cast<int>(std::ceil((r.x() + r.width()) * ratio));
    const int bottom = static_cast<int>(std::ceil((r.y() + r.height()) * ratio));
    result += QRect(left, top, right - left, bottom - top);
  }
  return result;
}

namespace Native {

void apply(xcb_connection_t* c, uint32_t window, bool mapped) {
  const auto a =
      atoms(c, {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_STATE",
                "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_DESKTOP", "_MOTIF_WM_HINTS"});
  const xcb_atom_t windowType = a[0], notification = a[1], state = a[2], above = a[3],
                   sticky = a[4], skipTaskbar = a[5], skipPager = a[6], desktop = a[7],
                   motifHints = a[8];
  const uint32_t allDesktops = 0xFFFFFFFF;

  // A notification is stacked above panels and kept out of focus and of the task lists by
  // the window managers that know the type; the states below say the same to the others.
  std::vector<uint32_t> types = readCardinals(c, window, windowType);
  std::erase(types, notification);
  types.insert(types.begin(), notification);
  writeCardinals(c, window, windowType, XCB_ATOM_ATOM, types);

  std::vector<uint32_t> states = readCardinals(c, window, state);
  for (xcb_atom_t wanted : {above, sticky, skipTaskbar, skipPager}) {
    if (std::find(states.begin(), states.end(), wanted) == states.end()) states.push_back(wanted);
  }
  writeCardinals(c, window, state, XCB_ATOM_ATOM, states);
  writeCardinals(c, window, desktop, XCB_ATOM_CARDINAL, {allDesktops});

  // WM_HINTS: flags, input, initial state, icon pixmap, icon window, icon x/y, icon mask,
  // window group. The input hint set to false: the window manager never focuses it.
  std::vector<uint32_t> hints = readCardinals(c, window, XCB_ATOM_WM_HINTS);
  hints.resize(9, 0);
  hints[0] |= 1;  // InputHint
  hints[1] = 0;
  writeCardinals(c, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hints);

  // Motif hints: functions and decorations given; only closing is allowed (no move, resize,
  // minimise or maximise) and no decoration is drawn.
  const uint32_t kFunctionsAndDecorations = 1 | 2, kFunctionClose = 32;
  writeCardinals(c, window, motifHints, motifHints,
                 {kFunctionsAndDecorations, kFunctionClose, 0, 0, 0});

  if (mapped) {
    // A shown window's states are changed by asking the window manager.
    const xcb_window_t root = rootOf(c, window);
    const uint32_t kAdd = 1, kFromApplication = 1;
    sendToWindowManager(c, root, window, state, {kAdd, above, sticky, kFromApplication, 0});
    sendToWindowManager(c, root, window, state,
                        {kAdd, skipTaskbar, skipPager, kFromApplication, 0});
    sendToWindowManager(c, root, window, desktop, {allDesktops, kFromApplication, 0, 0, 0});
  }
  xcb_flush(c);
}

void setInputRegion(xcb_connection_t* c, uint32_t window, const QRegion& region) {
  const std::vector<xcb_rectangle_t> rects = rectangles(region);
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window,
                       0, 0, static_cast<uint32_t>(rects.size()), rects.data());
  xcb_flush(c);
}

void setVisibleShape(xcb_connection_t* c, uint32_t window, const QRegion& region) {
  if (region.isEmpty()) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_PIXMAP_NONE);
  } else {
    const std::vector<xcb_rectangle_t> rects = rectangles(region);
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         window, 0, 0, static_cast<uint32_t>(rects.size()), rects.data());
  }
  xcb_flush(c);
}

void keepContentsInPlace(xcb_connection_t* c, uint32_t window) {
  const uint32_t gravity = XCB_GRAVITY_STATIC;
  xcb_change_window_attributes(c, window, XCB_CW_BIT_GRAVITY, &gravity);
  xcb_flush(c);
}

}  // namespace Native

void apply(QWindow* window) {
  xcb_connection_t* c = qtConnection();
  if (!c || !window) return;
  // Qt writes its own window type, states and hints from these flags whenever they change;
  // set them first so that what follows is not overwritten.
  // A plain window type: Qt makes a tool window transient for its hidden group leader, and
  // some window managers then move it to the first workspace. Unmanaged (override-redirect),
  // no window manager moves, frames, focuses or layers it below a full-screen window.
  const Qt::WindowFlags flags = (window->flags() & ~Qt::WindowType_Mask) | Qt::Window |
                                Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                                Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                                Qt::NoDropShadowWindowHint;
  if (window->flags() != flags) window->setFlags(flags);
  Native::apply(c, static_cast<uint32_t>(window->winId()), window->isVisible());
}

uint32_t takeFocus(QWindow* window) {
  if (!window) return 0;
  // A hold of the whole keyboard would keep the keys from the window that takes the focus.
  IslandKeyGrab::letGoOfKeyboards();
  if (XWaylandPresence::isActive()) {
    // The compositor moves the keyboard to our window when it sees the focus change. mutter
    // takes the change for the echo of its own last one (made when an earlier menu gave the
    // keyboard back) while its connection has sent nothing since: a round trip through it
    // first.
    WindowManagerRoundTrip::run(kWindowManagerAnswerMs);
  }
  uint32_t previous = 0;
  if (xcb_connection_t* c = qtConnection()) {
    auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (reply) {
      // None and PointerRoot are not windows to return to.
      if (reply->focus > XCB_INPUT_FOCUS_POINTER_ROOT &&
          reply->focus != static_cast<uint32_t>(window->winId())) {
        previous = reply->focus;
      }
      free(reply);
    }
  }
  window->setFlags(window->flags() & ~Qt::WindowDoesNotAcceptFocus);
  window->requestActivate();
  // Qt asks with the time of the last event it read, which the server refuses when the focus
  // changed later than that (our own giving back of the keyboard after an earlier menu, say).
  xcb_connection_t* c = window->isVisible() ? qtConnection() : nullptr;
  if (c) {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<uint32_t>(window->winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(c);
  }
  return previous;
}

void returnFocus(QWindow* window, uint32_t previous, uint32_t pressTime) {
  if (!window) return;
  window->setFlags(window->flags() | Qt::WindowDoesNotAcceptFocus);
  xcb_connection_t* c = qtConnection();
  if (!c) return;
  // A click on another window that closed our menu had the window manager give that window
  // the focus, maybe before we got here: the window the user chose keeps it.
  if (auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
    const uint32_t holder = reply->focus;
    free(reply);
    if (holder > XCB_INPUT_FOCUS_POINTER_ROOT && !isOurs(holder) &&
        holder != rootOf(c, static_cast<uint32_t>(window->winId()))) {
      return;
    }
  }
  uint32_t target = previous ? previous : uint32_t{XCB_INPUT_FOCUS_POINTER_ROOT};
  if (!previous && XWaylandPresence::isActive()) {
    // Under XWayland no X focus before means a native Wayland window had the keyboard, which
    // has no X name. The focus moving from our window to the root window itself makes the
    // compositor (mutter) give the keyboard to its default window: the one that had it.
    const xcb_window_t root = rootOf(c, static_cast<uint32_t>(window->winId()));
    if (root != XCB_WINDOW_NONE) target = root;
  }
  // The server ignores a focus change dated before the last one: dated by the press, ours
  // gives way to the window manager's, whichever comes first. Without a press it is the
  // latest change.
  const xcb_timestamp_t time = pressTime > 1 ? pressTime - 1 : xcb_timestamp_t{XCB_CURRENT_TIME};
  // The earlier window may be gone or unmapped by now; its error is expected and dropped
  // here instead of reaching Qt's error log.
  const auto cookie = xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, target, time);
  if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
    free(error);
    if (previous) {
      xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, time);
    }
  }
  xcb_flush(c);
}

void refuseFocus(QWindow* window) {
  if (window) window->setFlags(window->flags() | Qt::WindowDoesNotAcceptFocus);
}

std::optional<bool> hasPointer(QWindow* window) {
  xcb_connection_t* c = qtConnection();
  if (!c || !window) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t root = rootOf(c, id);
  if (root == XCB_WINDOW_NONE) return std::nullopt;
  auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
  if (!reply) return std::nullopt;
  // The island is a direct child of the root; a window of its own inside it is none of ours.
  const bool on = reply->same_screen && reply->child == id;
  free(reply);
  return on;
}

void setInputRegion(QWindow* window, const QRegion& region) {
  xcb_connection_t* c = qtConnection();
  if (!c || !window) return;
  Native::setInputRegion(c, static_cast<uint32_t>(window->winId()),
                         toDevicePixels(region, window->devicePixelRatio()));
}

void keepContentsInPlace(QWindow* window) {
  xcb_connection_t* c = qtConnection();
  if (!c || !window) return;
  Native::keepContentsInPlace(c, static_cast<uint32_t>(window->winId()));
}

void setVisibleShape(QWindow* window, const QRegion& region) {
  xcb_connection_t* c = qtConnection();
  if (!c || !window) return;
  Native::setVisibleShape(c, static_cast<uint32_t>(window->winId()),
                          toDevicePixels(region, window->devicePixelRatio()));
}

}  // namespace IslandWindowHints
