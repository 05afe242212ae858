#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <memory>

class XcbConnection;

// Keeps one unmanaged (override-redirect) X window above the windows that a window manager or
// an application stacks over it: a window mapped above it, a window raised, a full-screen
// window put in front. It listens to structure changes on the root window through a
// connection of its own (Qt's connection keeps its own event mask on the root) and, once per
// burst of changes, raises the window when a mapped managed window above it overlaps it.
// Small unmanaged windows above it (menus and tooltips of other applications) are left there:
// they are short-lived and fighting them would hide them; an unmanaged window of half the
// screen or more counts, as some window managers (i3) make their frames unmanaged. Raises are limited to a
// few per second so that a window manager that insists on its own order cannot start a loop.
// Inactive off the xcb platform or when the display cannot be opened. Main thread only.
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
  // Raises the window above every sibling now, whatever covers it.
  void raise();
  // Whether a window that counts as a cover (see above) is stacked above it and overlaps it.
  bool isCovered() const;
  // How many times the guard raised the window by itself.
  int guardRaises() const { return guardRaises_; }

 Q_SIGNALS:
  // The guard raised the window because something covered it.
  void raisedOverCover();

 private:
  void start(const QByteArray& display);
  void scheduleCheck();
  void check();

  std::unique_ptr<XcbConnection> connection_;
  uint32_t window_ = 0;
  bool checkQueued_ = false;
  int guardRaises_ = 0;
  // Raises within the current one-second window, for the rate limit.
  int recentRaises_ = 0;
  QElapsedTimer recentSince_;
};
