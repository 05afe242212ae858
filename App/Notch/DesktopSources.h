#pragma once

#include <memory>

#include "Notch/PointerSource.h"

class DragPasteboard;
class GlobalPointerMonitor;

// The islands' pointer and drag sources on the desktop: the pointer's events anywhere on the
// screen and the drags that carry data, through the X11 layer. Off X11 the pointer source
// reports no events and follows QCursor, and no drag ever qualifies. Main thread only.

class DesktopPointerSource final : public PointerSource {
  Q_OBJECT

 public:
  // Listens to `monitor`, which it owns.
  explicit DesktopPointerSource(std::unique_ptr<GlobalPointerMonitor> monitor,
                                QObject* parent = nullptr);
  ~DesktopPointerSource() override;

  QPointF position() const override;
  quint32 lastPressTime() const override;

 private:
  const std::unique_ptr<GlobalPointerMonitor> monitor_;
};

class DesktopDragSource final : public DragSource {
 public:
  // Reads `pasteboard`, which it owns.
  explicit DesktopDragSource(std::unique_ptr<DragPasteboard> pasteboard);
  ~DesktopDragSource() override;

  int changeCount() const override;
  QStringList offeredTypes() const override;
  int changeCountBefore(quint32 serverTime) const override;

 private:
  const std::unique_ptr<DragPasteboard> pasteboard_;
};
