#include "Shelf/ShelfDropArea.h"

#include <QMimeData>

#include "Shelf/ShelfDrop.h"
#include "Shelf/ShelfViews.h"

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
  event->setDropAction(Qt::CopyAction);
  event->accept();
  setTargeted(true);
}

void ShelfDropArea::dragMoveEvent(QDragMoveEvent* event) {
  if (!targeted_) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void ShelfDropArea::dragLeaveEvent(QDragLeaveEvent* event) {
  Q_UNUSED(event);
  setTargeted(false);
}

void ShelfDropArea::dropEvent(QDropEvent* event) {
  setTargeted(false);
  if (!views_ || !event->mimeData() || !views_->drop(*event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  Q_EMIT dropped();
}
