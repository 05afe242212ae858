#pragma once

// Whether the application's X server is XWayland, i.e. a Wayland compositor's X11 service.
// There an X client sees the pointer only while it is over X windows: no motion, presses or
// releases over Wayland windows reach it, and where the pointer is once it left our windows
// is unknown (the server keeps its last place over them). Main thread only.
namespace XWaylandPresence {

// True on the xcb platform when the server offers the XWAYLAND extension or names its input
// devices after XWayland; false elsewhere. Asked of the server once and remembered.
bool isActive();

}  // namespace XWaylandPresence
