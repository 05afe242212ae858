#pragma once

#include <QRegion>
#include <memory>

#include "Notch/IslandSurface.h"

class IslandViews;
class NotchViewModel;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// The island's window on the desktop: a frameless, transparent Qt Quick window that stays on
// top, is kept out of the task bar (a tool window) and never takes the focus by itself,
// showing NotchRootView for one island's model, in the QML engine it is handed. On X11
// the window is marked for the window manager (IslandWindowHints), its input region is the
// island's hit area, and its visible shape is the island's outline while no compositor
// blends its transparent rest away. Off X11 those hints do nothing. Main thread only.
class QuickIslandSurface final : public IslandSurface {
 public:
  // Makes the window and its root view for `model` in `engine` (both must outlive the
  // surface; the engine must know the views' module), drawing from `views` (owned; null
  // draws the bare outline); the window is not shown until orderFront(). A root view that
  // fails to load is logged and leaves an empty transparent window.
  QuickIslandSurface(QQmlEngine& engine, NotchViewModel& model,
                     std::unique_ptr<IslandViews> views);
  QuickIslandSurface(QQmlEngine& engine, NotchViewModel& model);
  ~QuickIslandSurface() override;

  void place(const QRectF& frame, QScreen* screen) override;
  void setInputRegion(const QRegion& region) override;
  void setVisibleShape(const QRegion& region) override;
  void orderFront() override;
  void orderOut() override;
  bool isKey() const override;
  void makeKey() override;
  void resignKey() override;
  bool hasTextFocus() const override;
  bool isTextInputAt(const QPointF& globalPosition) const override;
  void clearTextFocus() override;
  QWindow* window() const override;
  bool drawsClosedContent() const override { return views_ != nullptr; }

  // In the window's own coordinates, as last set.
  const QRegion& inputRegion() const { return inputRegion_; }
  const QRegion& visibleShape() const { return visibleShape_; }

 private:
  void applyVisibleShape();

  std::unique_ptr<IslandViews> views_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> root_;
  QRegion inputRegion_;
  QRegion visibleShape_;
  bool tookFocus_ = false;       // makeKey() took the focus and resignKey() has not given it back
  uint32_t previousFocus_ = 0;   // the X window that had the focus before
};
