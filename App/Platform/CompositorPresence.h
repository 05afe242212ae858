#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>

class XcbConnection;

// Whether a compositing manager runs on the default screen, i.e. whether translucent windows
// are blended with what lies below them or drawn over black. On X11 a compositor owns the
// selection _NET_WM_CM_S<screen>; the object watches that owner through XFixes on a
// connection of its own and notifies when it changes (no polling). Inactive, and never
// notifying, off the xcb platform. Main thread only.
class CompositorPresence : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

 public:
  // Watches the application's own display when it runs on xcb.
  explicit CompositorPresence(QObject* parent = nullptr);
  // Watches the X display `display` (e.g. ":42") whatever platform Qt runs on.
  CompositorPresence(const QByteArray& display, QObject* parent);
  ~CompositorPresence() override;
  CompositorPresence(const CompositorPresence&) = delete;
  CompositorPresence& operator=(const CompositorPresence&) = delete;

  bool isActive() const { return active_; }

 Q_SIGNALS:
  void activeChanged();

 private:
  void start(const QByteArray& display);
  void setActive(bool active);

  std::unique_ptr<XcbConnection> connection_;
  uint8_t xfixesFirstEvent_ = 0;
  uint32_t selection_ = 0;
  bool active_ = false;
};
