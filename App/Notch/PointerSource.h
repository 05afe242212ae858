#pragma once

#include <QObject>
#include <QPointF>
#include <QStringList>

// What a pointer event was, for the island: the pointer moved with no button down, the
// primary button went down, or the pointer moved with the primary button held.
enum class PointerKind { moved, pressed, dragged };

// The pointer of the whole desktop: where it is now, and the events that other applications
// receive. The islands read the position on every event rather than the event's own, so a
// source may report events late without misplacing them. Main thread only.
class PointerSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The pointer's current position in Qt's global coordinates.
  virtual QPointF position() const = 0;
  // The X server's time of the latest primary press reported; 0 when unknown.
  virtual quint32 lastPressTime() const { return 0; }

 Q_SIGNALS:
  // Emitted on the main thread for every pointer event the source sees.
  void pointerEvent(PointerKind kind, QPointF globalPosition);
};

// The position through QCursor; reports no events of its own. Used where no desktop-wide
// source exists: the islands then learn only of the events that reach their own windows.
class CursorPointerSource final : public PointerSource {
  Q_OBJECT

 public:
  using PointerSource::PointerSource;
  QPointF position() const override;
};

// The data of a drag in progress, as far as the island needs it to tell a file drag from
// moving a window or selecting text. Main thread only.
class DragSource {
 public:
  virtual ~DragSource() = default;
  // Raised each time a drag offers new data; unchanged while the pointer moves a window.
  virtual int changeCount() const = 0;
  // The MIME types that the current drag offers; empty when none.
  virtual QStringList offeredTypes() const = 0;
  // The count as it stood just before the X server's time `serverTime`: a drag that a press
  // started counts as after that press, however late the press itself is handled.
  virtual int changeCountBefore(quint32 serverTime) const {
    (void)serverTime;
    return changeCount();
  }
};

// No drag is ever seen: the count never moves, so no drag qualifies.
class NoDragSource final : public DragSource {
 public:
  int changeCount() const override { return 0; }
  QStringList offeredTypes() const override { return {}; }
};
