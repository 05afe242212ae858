#pragma once

// Whether the application has a screen to draw on. Without one it still runs: the socket,
// the hooks, the sessions and everything else that needs no screen keep working.
namespace DisplayPresence {

// Call before the application object exists. When neither an X11 nor a Wayland display is
// named in the environment and no Qt platform was chosen, chooses Qt's offscreen platform
// (the application object would otherwise abort). True when it did.
bool chooseHeadlessIfNoDisplay();

// Call before the application object exists. When an X11 display is named and no Qt platform
// was chosen, chooses Qt's xcb platform: the island's windows place themselves and shape their
// input through X11, which a Wayland session offers through XWayland. True when it did.
bool chooseX11IfAvailable();

// Call before the application object exists. When QT_QPA_PLATFORM asks for Wayland first
// (users of Wayland sessions often set it for every Qt program): with an X11 display named,
// chooses xcb instead, since the island places itself and shapes its input through X11
// (XWayland on such a session); without one, chooses the offscreen platform when this Qt has
// no Wayland platform or no Wayland display is named, where creating the application object
// would abort. Says what it chose on stderr. True when it replaced the platform.
bool replaceWaylandPlatform();

// Call after the application object exists: it runs on a platform without screens
// ("offscreen" or "minimal").
bool isHeadless();

}  // namespace DisplayPresence
