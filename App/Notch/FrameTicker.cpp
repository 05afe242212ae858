#include "Notch/FrameTicker.h"

#include <QQuickWindow>

#include "Notch/IndicatorGate.h"

FrameTicker::FrameTicker(QQuickItem* item, int intervalMs, std::function<void()> onTick)
    : QObject(item), item_(item), onTick_(std::move(onTick)) {
  timer_.setInterval(intervalMs);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (onTick_) onTick_();
  });
  connect(item, &QQuickItem::visibleChanged, this, &FrameTicker::refresh);
  connect(item, &QQuickItem::opacityChanged, this, &FrameTicker::refresh);
  connect(item, &QQuickItem::widthChanged, this, &FrameTicker::refresh);
  connect(item, &QQuickItem::heightChanged, this, &FrameTicker::refresh);
  connect(item, &QQuickItem::windowChanged, this, &FrameTicker::refresh);
  connect(item, &QQuickItem::parentChanged, this, &FrameTicker::refresh);
  connect(&IndicatorGate::shared(), &IndicatorGate::changed, this, &FrameTicker::refresh);
}

void FrameTicker::setMoving(bool moving) {
  moving_ = moving;
  refresh();
}

void FrameTicker::refresh() {
  follow();
  const bool run = moving_ && isShown();
  if (run && !timer_.isActive()) {
    timer_.start();
    Q_EMIT runningChanged();
  } else if (!run && timer_.isActive()) {
    timer_.stop();
    Q_EMIT runningChanged();
  }
}

// The item hears of its own changes only; an ancestor's opacity or a re-parenting further up
// reaches the ticker through these connections. They are made again only when the chain of
// ancestors differs, since refresh() also runs on every resize.
void FrameTicker::follow() {
  QQuickWindow* window = item_->window();
  if (window != window_) {
    if (window_) disconnect(window_, nullptr, this, nullptr);
    window_ = window;
    if (window_) {
      connect(window_, &QWindow::visibleChanged, this, &FrameTicker::refresh);
      // A minimised window (on X11 the window manager's _NET_WM_STATE_HIDDEN) is not seen.
      connect(window_, &QWindow::windowStateChanged, this, &FrameTicker::refresh);
      connect(window_, &QWindow::visibilityChanged, this, &FrameTicker::refresh);
    }
  }
  std::vector<QPointer<QQuickItem>> chain;
  for (QQuickItem* it = item_->parentItem(); it; it = it->parentItem()) chain.emplace_back(it);
  if (chain == chain_) return;
  for (const auto& connection : chainConnections_) disconnect(connection);
  chainConnections_.clear();
  for (const auto& ancestor : chain) {
    chainConnections_.push_back(
        connect(ancestor, &QQuickItem::opacityChanged, this, &FrameTicker::refresh));
    chainConnections_.push_back(
        connect(ancestor, &QQuickItem::parentChanged, this, &FrameTicker::refresh));
  }
  chain_ = std::move(chain);
}

bool FrameTicker::isShown() const {
  const QQuickWindow* window = item_->window();
  if (!item_->isVisible() || !window || !window->isVisible()) return false;
  if ((window->windowStates() & Qt::WindowMinimized) ||
      window->visibility() == QWindow::Minimized) {
    return false;
  }
  if (item_->width() <= 0 || item_->height() <= 0) return false;
  // A locked screen or a window under others shows nothing of it either.
  if (!IndicatorGate::shared().allows(window)) return false;
  // A fully transparent ancestor hides the item as much as an invisible one.
  for (const QQuickItem* it = item_; it; it = it->parentItem()) {
    if (it->opacity() <= 0) return false;
  }
  return true;
}
