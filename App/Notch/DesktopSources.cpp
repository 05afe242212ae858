/*
 * Adapts the platform layer's pointer monitor and drag pasteboard to the source interfaces.
 * Pointer events are pushed: each one the monitor signals is emitted again under the matching
 * PointerKind, its position unchanged. Everything else is pulled: the getters ask the owned object
 * on every call and keep no copy.
 */
#include "Notch/DesktopSources.h"

#include "Platform/DragPasteboard.h"
#include "Platform/GlobalPointerMonitor.h"

DesktopPointerSource::DesktopPointerSource(std::unique_ptr<GlobalPointerMonitor> monitor,
                                           QObject* parent)
    : PointerSource(parent), monitor_(std::move(monitor)) {
  connect(monitor_.get(), &GlobalPointerMonitor::pointerEvent, this,
          [this](GlobalPointerMonitor::Kind kind, QPointF globalPosition) {
            // There is no default, so a kind without a case here is dropped.
            switch (kind) {
              case GlobalPointerMonitor::Kind::moved:
                Q_EMIT pointerEvent(PointerKind::moved, globalPosition);
                break;
              case GlobalPointerMonitor::Kind::pressed:
                Q_EMIT pointerEvent(PointerKind::pressed, globalPosition);
                break;
              case GlobalPointerMonitor::Kind::dragged:
                Q_EMIT pointerEvent(PointerKind::dragged, globalPosition);
                break;
            }
          });
}

// Defined here because the header only forward-declares GlobalPointerMonitor, and unique_ptr needs
// the complete type to delete it.
DesktopPointerSource::~DesktopPointerSource() = default;

QPointF DesktopPointerSource::position() const { return monitor_->position(); }

quint32 DesktopPointerSource::lastPressTime() const { return monitor_->lastPressTime(); }

DesktopDragSource::DesktopDragSource(std::unique_ptr<DragPasteboard> pasteboard)
    : pasteboard_(std::move(pasteboard)) {}

DesktopDragSource::~DesktopDragSource() = default;

int DesktopDragSource::changeCount() const { return pasteboard_->changeCount(); }

QStringList DesktopDragSource::offeredTypes() const { return pasteboard_->types(); }

int DesktopDragSource::changeCountBefore(quint32 serverTime) const {
  return pasteboard_->changeCountBefore(serverTime);
}
