#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <memory>

class XcbConnection;

// Whether one top-level X window is covered by other windows, so that drawing into it shows
// nothing. Two signs, either of which makes it covered:
//  - the X server reports it fully obscured (VisibilityNotify). Without a compositing manager
//    the server knows exactly what is visible, shapes included.
//  - an opaque window stacked above it contains its whole rectangle. A compositing manager
//    redirects every window and the server then reports each one as unobscured, so there the
//    stacking is looked at instead: after each burst of structure changes on the root, the
//    windows above ours are read. A window with an alpha channel (32 bits deep) may be
//    see-through and counts only when it, or the client in it, is full-screen
//    (_NET_WM_STATE_FULLSCREEN).
// It selects what it needs on a connection of its own (other clients' masks on the same
// windows do not disturb it), so nothing runs while nothing moves. A window that is not
// mapped is not covered. Inactive, and never covered, off the xcb platform or when the
// display cannot be opened. Main thread only.
class WindowCoverage : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool covered READ isCovered NOTIFY coveredChanged)

 public:
  // Watches `window` on the application's own display (inactive off xcb).
  explicit WindowCoverage(uint32_t window, QObject* parent = nullptr);
  // Watches `window` on the X display `display` (e.g. ":42"), whatever platform Qt runs on.
  WindowCoverage(const QByteArray& display, uint32_t window, QObject* parent);
  ~WindowCoverage() override;
  WindowCoverage(const WindowCoverage&) = delete;
  WindowCoverage& operator=(const WindowCoverage&) = delete;

  bool isActive() const { return connection_ != nullptr; }
  bool isCovered() const { return covered_; }

 Q_SIGNALS:
  void coveredChanged();

 private:
  void start(const QByteArray& display);
  void scheduleCheck();
  // Whether an opaque window above ours contains it.
  bool isContainedFromAbove() const;
  void update();

  std::unique_ptr<XcbConnection> connection_;
  uint32_t window_ = 0;
  bool obscured_ = false;      // as the server last reported
  bool coveredAbove_ = false;  // as the stacking last showed
  bool checkQueued_ = false;
  qint64 lastCheckMs_ = 0;
  bool covered_ = false;
};
