#include "Platform/XWaylandPresence.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace XWaylandPresence {

bool isActive() {
  static const bool active = [] {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    static constexpr char kName[] = "XWAYLAND";
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
        c, xcb_query_extension(c, static_cast<uint16_t>(strlen(kName)), kName), nullptr);
    const bool present = reply && reply->present;
    free(reply);
    return present;
  }();
  return active;
}

}  // namespace XWaylandPresence
