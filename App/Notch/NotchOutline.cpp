/*
 * Paints the island outline and tests points against it, building the same path from the current
 * size and radii in both cases, so the clickable shape matches the visible one.
 */
#include "Notch/NotchOutline.h"

#include <QPainter>

#include "Notch/NotchShape.h"

NotchOutline::NotchOutline(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void NotchOutline::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(NotchShape::path(QRectF(0, 0, width(), height()), topRadius_, bottomRadius_),
                    color_);
}

bool NotchOutline::contains(const QPointF& point) const {
  // At 200 × 26 with radii 6 and 10, the point (2, 20) is outside: the body starts at x 6.
  return NotchShape::path(QRectF(0, 0, width(), height()), topRadius_, bottomRadius_)
      .contains(point);
}

void NotchOutline::setTopRadius(double value) {
  // Setting an equal value neither repaints nor signals; otherwise the value is stored first, so
  // handlers read the new one.
  if (topRadius_ == value) return;
  topRadius_ = value;
  update();
  Q_EMIT topRadiusChanged();
}

void NotchOutline::setBottomRadius(double value) {
  if (bottomRadius_ == value) return;
  bottomRadius_ = value;
  update();
  Q_EMIT bottomRadiusChanged();
}

void NotchOutline::setColor(const QColor& value) {
  if (color_ == value) return;
  color_ = value;
  update();
  Q_EMIT colorChanged();
}
