/*
 * Answers each position request by asking QCursor afresh.
 */
#include "Notch/PointerSource.h"

#include <QCursor>

QPointF CursorPointerSource::position() const { return QCursor::pos(); }
