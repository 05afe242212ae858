/*
 * Follows a drag from entering to leaving or dropping and answers each step. Entering checks the
 * offered data once and remembers the result in offered_; answer() then asks the views again on
 * every move, because their readiness can change. Leaving and dropping both clear the per-drag
 * state, and a drop is announced only after the views have taken it.
 */
#include "Shelf/ShelfDropArea.h"

#include <QLoggingCategory>
#include <QMimeData>

#include "Shelf/ShelfDrop.h"
#include "Shelf/ShelfViews.h"

Q_DECLARE_LOGGING_CATEGORY(lcShelf)

ShelfDropArea::ShelfDropArea(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemAcceptsDrops, true);
}

void ShelfDropArea::setViews(ShelfViews* views) {
  if (views == views_) return;
  views_ = views;
  Q_EMIT viewsChanged();
}

void ShelfDropArea::setTargeted(bool targeted) {
  if (targeted == targeted_) return;
  targeted_ = targeted;
  Q_EMIT targetedChanged();
}

void ShelfDropArea::dragEnterEvent(QDragEnterEvent* event) {
  if (!views_ || !event->mimeData() || !ShelfDrop::offersShelfContent(*event->mimeData())) {
    event->ignore();
    return;
  }
  offered_ = true;
  answer(event);
}

void ShelfDropArea::dragMoveEvent(QDragMoveEvent* event) {
  if (!offered_) {
    event->ignore();
    return;
  }
  answer(event);
}

void ShelfDropArea::answer(QDragMoveEvent* event) {
  // The shelf may be switched off, or its own drag start, while a drag hovers: the source
  // and the pointer learn of a refusal before the drop, not after it.
  if (!views_ || !views_->acceptsDrops()) {
    // Moves arrive in quick succession, so the flag keeps one refused drag from filling the log.
    if (!refusalLogged_) qCInfo(lcShelf) << "Tamberlyn: a drag over the island was refused";
    refusalLogged_ = true;
    setTargeted(false);
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  setTargeted(true);
}

void ShelfDropArea::dragLeaveEvent(QDragLeaveEvent* event) {
  Q_UNUSED(event);
  offered_ = false;
  refusalLogged_ = false;
  setTargeted(false);
}

void ShelfDropArea::dropEvent(QDropEvent* event) {
  // A drop ends the drag without a leave event, so the state is cleared here too, before the
  // outcome is known: a refused drop must not leave the area targeted.
  offered_ = false;
  refusalLogged_ = false;
  setTargeted(false);
  if (!views_ || !event->mimeData() || !views_->drop(*event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  Q_EMIT dropped();
}
