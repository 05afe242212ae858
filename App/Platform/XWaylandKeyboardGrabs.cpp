/*
 * Lets an X window receive keys through two separate parts: a desktop setting held by the shared
 * object, and a message sent to the root window for one window at a time. The shared object
 * settles once whether the setting matters here; after that state() reads the flag afresh on each
 * call, and the flag's change callback is passed on as stateChanged(). askForWindow() uses none of
 * this state and works on Qt's own X connection, so it can be called whatever state() says.
 */
#include "Platform/XWaylandKeyboardGrabs.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>

#include "Platform/GSettingsFlag.h"
#include "Platform/WaylandInputLayer.h"
#include "Platform/XWaylandPresence.h"

namespace {

constexpr const char* kSchema = "org.gnome.mutter.wayland";
constexpr const char* kKey = "xwayland-allow-grabs";

}  // namespace

XWaylandKeyboardGrabs& XWaylandKeyboardGrabs::shared() {
  static XWaylandKeyboardGrabs* const grabs = [] {
    const bool xwayland = XWaylandPresence::isActive();
    // Where the compositor offers layer-shell the island takes its keys through it.
    const bool needed = xwayland && WaylandInputLayer::shared() == nullptr;
    // Off XWayland the flag is not looked up, so state() gives notNeeded and allow() gives false.
    // With layer-shell the flag is still held, but needed is false.
    return new XWaylandKeyboardGrabs(xwayland ? GSettingsFlag::find(kSchema, kKey) : nullptr,
                                     needed, QCoreApplication::instance());
  }();
  return *grabs;
}

XWaylandKeyboardGrabs::XWaylandKeyboardGrabs(std::unique_ptr<GSettingsFlag> flag, bool needed,
                                             QObject* parent)
    : QObject(parent), flag_(std::move(flag)), needed_(needed) {
  // Capturing this is sound because the flag, and the callback with it, is destroyed along with
  // this object.
  if (flag_) flag_->onChanged = [this] { Q_EMIT stateChanged(); };
}

// Defined here because the header only declares GSettingsFlag, and unique_ptr needs the full type
// to delete it.
XWaylandKeyboardGrabs::~XWaylandKeyboardGrabs() = default;

XWaylandKeyboardGrabs::State XWaylandKeyboardGrabs::state() const {
  if (!flag_ || !needed_) return State::notNeeded;
  return flag_->value() ? State::on : State::off;
}

bool XWaylandKeyboardGrabs::allow() {
  if (!flag_) return false;
  return flag_->setValue(true);
}

QString XWaylandKeyboardGrabs::command() {
  return QStringLiteral("gsettings set %1 %2 true")
      .arg(QLatin1String(kSchema), QLatin1String(kKey));
}

void XWaylandKeyboardGrabs::askForWindow(QWindow* window) {
  if (!window || !XWaylandPresence::isActive()) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  // Interned once: the island is shown again and again, on the main thread.
  static xcb_atom_t mayGrab = XCB_ATOM_NONE;
  // A failed request leaves the atom at none, so the next call tries again.
  if (mayGrab == XCB_ATOM_NONE) {
    const char* name = "_XWAYLAND_MAY_GRAB_KEYBOARD";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    if (!atom) return;
    mayGrab = atom->atom;
    free(atom);
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window->winId());
  message.type = mayGrab;
  message.data.data32[0] = 1;
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  // xcb only buffers requests; without the flush the message could wait until something else is
  // sent.
  xcb_flush(c);
}
