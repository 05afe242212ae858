/*
 * Finds out whether Qt's X server is XWayland with two probes, the second made only when the first
 * finds nothing. Both wait for the server's reply on Qt's own connection. The answer is kept from
 * the first call, so that call must come after QGuiApplication is set up, or a false would stay.
 */
#include "Platform/XWaylandPresence.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace {

bool hasExtension(xcb_connection_t* c, const char* name) {
  xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
      c, xcb_query_extension(c, static_cast<uint16_t>(strlen(name)), name), nullptr);
  // No reply counts as absent, and free() accepts null.
  const bool present = reply && reply->present;
  free(reply);
  return present;
}

// XWayland before 23.1 has no extension of its own; its input devices are named after it
// ("xwayland-pointer:13").
bool hasXWaylandDevices(xcb_connection_t* c) {
  xcb_input_xi_query_device_reply_t* reply = xcb_input_xi_query_device_reply(
      c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr);
  if (!reply) return false;
  bool found = false;
  for (auto it = xcb_input_xi_query_device_infos_iterator(reply); it.rem && !found;
       xcb_input_xi_device_info_next(&it)) {
    const char* name = xcb_input_xi_device_info_name(it.data);
    const int length = xcb_input_xi_device_info_name_length(it.data);
    // Names in the reply are not null-terminated, so the length is tested first:
    // "xwayland-pointer:13" has 19 characters and matches, while a name of 5 is never compared.
    found = length >= 8 && strncmp(name, "xwayland", 8) == 0;
  }
  free(reply);
  return found;
}

}  // namespace

namespace XWaylandPresence {

bool isActive() {
  static const bool active = [] {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    return hasExtension(c, "XWAYLAND") || hasXWaylandDevices(c);
  }();
  return active;
}

}  // namespace XWaylandPresence
