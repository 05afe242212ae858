/*
 * Paints the pulsing grid and decides when it needs frames. Completion, item changes and size
 * changes lead to updateTicking(), which tells the ticker whether there is anything to animate.
 * Each tick only requests a repaint; paint() then reads the time source and works out frames and
 * opacities afresh, so skipped ticks cause no drift.
 */
#include "Notch/ActivityGridItem.h"

#include <QPainter>
#include <QQuickWindow>

#include "Notch/ActivityGridMath.h"
#include "Notch/FrameTicker.h"

ActivityGridItem::ActivityGridItem(QQuickItem* parent)
    : QQuickPaintedItem(parent),
      ticker_(new FrameTicker(this, FrameTicker::kIndicatorIntervalMs, [this] { update(); })) {
  age_.start();
  // The default clock, counting from construction; setTimeSource() replaces it.
  time_ = [this] { return double(age_.elapsed()) / 1000.0; };
}

ActivityGridItem::~ActivityGridItem() = default;

bool ActivityGridItem::isTicking() const { return ticker_->isRunning(); }

void ActivityGridItem::setTimeSource(TimeSource source) { time_ = std::move(source); }

void ActivityGridItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
  Q_EMIT colorChanged();
}

void ActivityGridItem::setCells(int cells) {
  // Clamped before the comparison, so setting -3 on an empty grid changes nothing and emits
  // nothing.
  cells = std::max(cells, 0);
  if (cells == cells_) return;
  cells_ = cells;
  update();
  Q_EMIT cellsChanged();
}

void ActivityGridItem::componentComplete() {
  QQuickPaintedItem::componentComplete();
  // Until this is set the ticker is told not to move, whatever properties QML assigns during
  // creation.
  complete_ = true;
  updateTicking();
}

void ActivityGridItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  // The frames are snapped to device pixels, so a new ratio needs a new layout even at the same
  // size.
  if (change == ItemDevicePixelRatioHasChanged) update();
  if (change == ItemSceneChange || change == ItemVisibleHasChanged ||
      change == ItemOpacityHasChanged || change == ItemParentHasChanged) {
    updateTicking();
  }
}

void ActivityGridItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  updateTicking();
}

void ActivityGridItem::updateTicking() {
  ticker_->setMoving(complete_ && cells_ > 0);
  // Compares what the ticker really does, not what was requested, so the signal fires just on a
  // change.
  if (ticker_->isRunning() != wasTicking_) {
    wasTicking_ = ticker_->isRunning();
    Q_EMIT tickingChanged();
  }
}

void ActivityGridItem::paint(QPainter* painter) {
  const double seconds = time_();
  const auto frames = ActivityGridMath::squaresOnPixels(
      cells_, size(), window() ? window()->effectiveDevicePixelRatio() : 1.0);
  for (size_t i = 0; i < frames.size(); ++i) {
    QColor square = color_;
    // The pulse scales the colour's own alpha: alpha 0.5 at opacity 0.22 paints at 0.11.
    square.setAlphaF(float(color_.alphaF() * ActivityGridMath::opacity(int(i), seconds)));
    painter->fillRect(frames[i], square);
  }
}
