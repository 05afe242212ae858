#include "Notch/RoundedBoxItem.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

RoundedBoxItem::RoundedBoxItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void RoundedBoxItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
  Q_EMIT colorChanged();
}

void RoundedBoxItem::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  update();
  Q_EMIT radiusChanged();
}

void RoundedBoxItem::setBorderWidth(qreal width) {
  if (width == borderWidth_) return;
  borderWidth_ = width;
  update();
  Q_EMIT borderChanged();
}

void RoundedBoxItem::setBorderColor(const QColor& color) {
  if (color == borderColor_) return;
  borderColor_ = color;
  update();
  Q_EMIT borderChanged();
}

void RoundedBoxItem::paint(QPainter* painter) {
  const QRectF box(0, 0, width(), height());
  if (box.isEmpty()) return;
  const qreal radius = std::clamp(radius_, 0.0, std::min(box.width(), box.height()) / 2);
  painter->setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(box, radius, radius);
  painter->fillPath(outline, color_);
  if (borderWidth_ <= 0 || borderColor_.alpha() == 0) return;
  // The hairline lies inside the edge, as a Rectangle's border does.
  const qreal half = borderWidth_ / 2;
  QPainterPath border;
  border.addRoundedRect(box.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                        std::max(0.0, radius - half));
  painter->strokePath(border, QPen(borderColor_, borderWidth_));
}
