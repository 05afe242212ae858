#pragma once

#include <QtGlobal>
#include <cstdint>
#include <optional>

class QRegion;
class QWindow;
struct xcb_connection_t;

// What the island's windows ask of the X11 window manager and server. Every function is a
// no-op when the application does not run on the xcb platform (or the window is null).
// Regions are in the window's logical coordinates; they are scaled to device pixels by the
// window's devicePixelRatio. Main thread only.
namespace IslandWindowHints {

// Makes the window an unmanaged (override-redirect) undecorated overlay: no window manager
// focuses, lists (taskbar, pager, window switcher), moves or layers it, so it shows on every
// workspace and can be raised above full-screen windows. Sets the matching Qt window flags
// (a plain frameless window that bypasses the window manager, stays on top and does not
// accept focus; never a tool window, which Qt makes transient for its group leader) and, for
// whatever still reads them, the overlay's type and states.
// Call before the window is first shown; calling it on a shown window asks the window
// manager for the same states through client messages.
void apply(QWindow* window);

// Sets the window's input region: clicks and pointer events outside it go to the windows
// below. An empty region lets every click through. (QWindow::setMask sets the visible shape
// on X11, which clips input too but also clips drawing; this leaves drawing alone.)
void setInputRegion(QWindow* window, const QRegion& region);

// Keeps what the window shows where it stands on the screen when the window moves or grows,
// until it is drawn anew (static bit gravity). The server would otherwise carry the old picture
// along with the window's top-left corner: a window that grows leftwards would show it beside
// the place it is drawn at, until its next frame.
void keepContentsInPlace(QWindow* window);

// Sets the window's visible shape (the X11 bounding shape): nothing outside it is drawn or
// receives input. An empty region resets the shape to the whole window.
void setVisibleShape(QWindow* window, const QRegion& region);

// Lets the window take the keyboard focus (it normally refuses it) and gives it the focus,
// so a text field in it gets typing. Under XWayland a round trip through the window manager
// comes first (WindowManagerRoundTrip), which mutter needs to see the change as ours. Returns
// the window that had the focus before, for returnFocus(); 0 when none or unknown.
uint32_t takeFocus(QWindow* window);
// Makes the window refuse the focus again and hands the focus back to `previous` when that
// window still exists (else to whatever the pointer is over). Under XWayland without
// `previous`, to the compositor's choice, which is the Wayland window that had it.
// `pressTime`, the X server's time of a press elsewhere that ends the focus (0 for none), dates
// the change just before that press: the window manager's focusing of the pressed window,
// which carries the press's time, wins whichever of the two the server gets first.
void returnFocus(QWindow* window, uint32_t previous, uint32_t pressTime = 0);
// Makes the window refuse the focus again, leaving the focus where it is (another window took
// it from this one).
void refuseFocus(QWindow* window);

// Whether the X server places the pointer over the window (within its input region) now.
// Under XWayland it answers false once the compositor has taken the pointer to a window of
// another client, whose place the server does not know. Null off xcb or when the server did
// not answer.
std::optional<bool> hasPointer(QWindow* window);

// The device pixels that cover a logical region (edges rounded outwards) at `ratio`.
QRegion toDevicePixels(const QRegion& region, qreal ratio);

// The same on any X connection and window, in device pixels; what the functions above call
// once they have Qt's connection and the window's id. `mapped` tells whether the window is
// shown already (the window manager then only listens to client messages).
namespace Native {
void apply(xcb_connection_t* connection, uint32_t window, bool mapped);
void setInputRegion(xcb_connection_t* connection, uint32_t window, const QRegion& region);
void setVisibleShape(xcb_connection_t* connection, uint32_t window, const QRegion& region);
void keepContentsInPlace(xcb_connection_t* connection, uint32_t window);
}  // namespace Native

}  // namespace IslandWindowHints
