#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class XcbConnection;

// Keeps one unmanaged (override-redirect) X window above the windows that a window manager or
// an application stacks over it: a window mapped above it, a window raised, a full-screen
// window put in front. It listens to structure changes on the root window through a
// connection of its own (Qt's connection keeps its own event mask on the root) and, once per
// burst of changes, raises the window when a cover above it overlaps it.
//
// What the root's other mapped windows count as:
//  - a window that is not override-redirect (a managed window, or the frame a stacking window
//    manager puts around one): a cover.
//  - a small unmanaged window (a menu or tooltip of another application): left there; it is
//    short-lived and fighting it would hide it.
//  - a large unmanaged window (half the screen or more, or one that holds all of the window,
//    as a locker's window on one of several monitors does) that holds a managed client (a
//    descendant carrying WM_STATE): a window manager's frame (i3 makes its frames unmanaged),
//    a cover.
//  - any other large unmanaged window above it: a locker (a screen locker, or a full-screen
//    splash of an unmanaged program). While one is mapped above the window, nothing raises
//    it. A large unmanaged window that holds windows none of which is managed yet counts as
//    a locker until one of them gets WM_STATE, which is followed.
// While the screen is said to be locked (setScreenLocked), the window is not raised at all.
//
// Raises are limited to a few per second so that a window manager that insists on its own
// order cannot start a loop. Inactive off the xcb platform or when the display cannot be
// opened. Main thread only.
class StackingGuard : public QObject {
  Q_OBJECT

 public:
  // Guards `window` on the application's own display (inactive off xcb).
  StackingGuard(uint32_t window, QObject* parent = nullptr);
  // Guards `window` on the X display `display` (e.g. ":42"), whatever platform Qt runs on.
  StackingGuard(const QByteArray& display, uint32_t window, QObject* parent);
  ~StackingGuard() override;
  StackingGuard(const StackingGuard&) = delete;
  StackingGuard& operator=(const StackingGuard&) = delete;

  bool isActive() const { return connection_ != nullptr; }
  // Raises the window above every sibling now, whatever covers it, unless the screen is
  // locked or a locker is mapped above it.
  void raise();
  // For a window just made, which lies above all others: when a locker is up (a large
  // unmanaged window that is no frame lies below it while another client holds the
  // keyboard), puts it right under the highest such window. Asking whether the keyboard is held
  // takes it for a moment when no one holds it, so this is for a new window only.
  void placeUnderLocker();
  // Whether a cover (see above) is stacked above the window and overlaps it.
  bool isCovered() const;
  // Whether a locker (see above) is mapped above the window and overlaps it.
  bool isBelowLocker() const;
  // What the desktop says of the screen lock; unlocking looks again at what covers the window.
  void setScreenLocked(bool locked);
  bool isScreenLocked() const { return screenLocked_; }
  // How many times the guard raised the window by itself.
  int guardRaises() const { return guardRaises_; }

 Q_SIGNALS:
  // The guard raised the window because something covered it.
  void raisedOverCover();

 private:
  // How the root's other mapped windows that overlap ours stand toward it.
  struct Stacking {
    bool covered = false;
    bool lockerAbove = false;
    // No sibling lies above the window.
    bool onTop = false;
    // The highest window below ours that would be a locker above it; read when asked.
    xcb_window_t lockerBelow = XCB_WINDOW_NONE;
  };

  void start(const QByteArray& display);
  void scheduleCheck();
  void check();
  // What lies above the window and, with `lookBelow`, the locker-like window below it. With
  // `stopAtLocker`, the windows above are looked at from the top down and the look ends at
  // the first locker: `covered` then tells only of the windows looked at.
  Stacking readStacking(bool lookBelow, bool stopAtLocker = false) const;
  void stackOnTop();
  // Whether another client has grabbed the keyboard (see placeUnderLocker()).
  bool keyboardHeldElsewhere() const;
  // For each frame, whether it holds a window with WM_STATE among its first levels of
  // descendants, read for all frames together. The frames that hold none yet, and the
  // descendants read, are followed.
  std::vector<bool> holdManagedClients(const std::vector<xcb_window_t>& frames) const;

  std::unique_ptr<XcbConnection> connection_;
  uint32_t window_ = 0;
  xcb_atom_t wmState_ = XCB_ATOM_NONE;
  bool screenLocked_ = false;
  bool checkQueued_ = false;
  qint64 lastCheckMs_ = 0;
  // Windows whose events are already selected to follow a frame.
  mutable std::unordered_set<xcb_window_t> followed_;
  int guardRaises_ = 0;
  // Raises within the current one-second window, for the rate limit.
  int recentRaises_ = 0;
  QElapsedTimer recentSince_;
};
