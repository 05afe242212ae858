#include "Notch/WindowHoverSync.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QPointingDevice>
#include <QQuickWindow>

WindowHoverSync::WindowHoverSync(QQuickWindow* window) : QObject(window), window_(window) {
  // Queued: the window's new geometry is complete (position and size) by the time it is read,
  // and several changes of one configure notification send one hover each, all to the same
  // place.
  for (auto changed :
       {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged}) {
    connect(window, changed, this, &WindowHoverSync::sync, Qt::QueuedConnection);
  }
}

bool WindowHoverSync::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && syncAfterRelease_ &&
      QGuiApplication::mouseButtons() == Qt::NoButton) {
    syncAfterRelease_ = false;
    QCoreApplication::instance()->removeEventFilter(this);
    // Queued: the release is delivered first.
    QMetaObject::invokeMethod(this, &WindowHoverSync::sync, Qt::QueuedConnection);
  }
  return false;
}

void WindowHoverSync::sync() {
  if (!window_ || !window_->isVisible()) return;
  if (QGuiApplication::mouseButtons() != Qt::NoButton) {
    // Installed now, the filter sees the release before any filter installed earlier, which
    // may take it (the press that opens the island and its release go no further).
    if (!syncAfterRelease_) QCoreApplication::instance()->installEventFilter(this);
    syncAfterRelease_ = true;
    return;
  }
  const QPointF global = QCursor::pos(window_->screen());
  const QPointF local = window_->mapFromGlobal(global);
  // A hover event, not a mouse move: the window's items follow it as they follow a move, and
  // nothing that watches the application's mouse events takes it for the user's own.
  QHoverEvent hover(QEvent::HoverMove, local, global, local, QGuiApplication::keyboardModifiers(),
                    QPointingDevice::primaryPointingDevice());
  QCoreApplication::sendEvent(window_, &hover);
}
