#include "Notch/FrameTicker.h"

#include <QQuickWindow>

FrameTicker::FrameTicker(QQuickItem* item, std::function<void()> onTick)
    : QObject(item), item_(item), onTick_(std::move(onTick)) {
  timer_.setInterval(kIntervalMs);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (onTick_) onTick_();
  });
}

void FrameTicker::setMoving(bool moving) {
  moving_ = moving;
  refresh();
}

void FrameTicker::refresh() {
  QQuickWindow* window = item_->window();
  if (window != window_) {
    if (window_) disconnect(window_, nullptr, this, nullptr);
    window_ = window;
    if (window_) connect(window_, &QWindow::visibleChanged, this, &FrameTicker::refresh);
  }
  const bool run = moving_ && isShown();
  if (run && !timer_.isActive()) {
    timer_.start();
  } else if (!run && timer_.isActive()) {
    timer_.stop();
  }
}

bool FrameTicker::isShown() const {
  if (!item_->isVisible() || !item_->window() || !item_->window()->isVisible()) return false;
  if (item_->width() <= 0 || item_->height() <= 0) return false;
  // A fully transparent ancestor hides the item as much as an invisible one.
  for (const QQuickItem* it = item_; it; it = it->parentItem()) {
    if (it->opacity() <= 0) return false;
  }
  return true;
}
