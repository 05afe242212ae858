/*
 * Draws a rounded box from a small cached picture instead of painting the full area on every
 * change. Setters that alter the look end in repaint(), which marks the picture stale and asks for
 * a frame; a mere resize only asks for the frame. updatePaintNode() then snaps the size to device
 * pixels, works out how much of each axis has to be painted, calls paint() if the cached picture
 * no longer fits, and hands picture and axes to the node.
 */
#include "Notch/RoundedBoxItem.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlListReference>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <optional>

#include "Notch/RoundedBoxNode.h"

void RoundedBoxBorder::setWidth(qreal width) {
  // The first assignment goes through even when it equals the default: setting the width to 1
  // changes no value, but it turns set_ on, and with it the line.
  if (set_ && width == width_) return;
  width_ = width;
  set_ = true;
  Q_EMIT changed();
}

void RoundedBoxBorder::setColor(const QColor& color) {
  if (set_ && color == color_) return;
  color_ = color;
  set_ = true;
  Q_EMIT changed();
}

RoundedBoxItem::RoundedBoxItem(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
  connect(&border_, &RoundedBoxBorder::changed, this, &RoundedBoxItem::repaint);
}

void RoundedBoxItem::repaint() {
  pictureDirty_ = true;
  update();
}

void RoundedBoxItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  repaint();
  Q_EMIT colorChanged();
}

void RoundedBoxItem::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  repaint();
  Q_EMIT radiusChanged();
}

void RoundedBoxItem::setGradient(QObject* gradient) {
  if (gradient == gradient_) return;
  disconnect(gradientUpdates_);
  gradient_ = gradient;
  // A stop's colour or position changed.
  if (gradient && gradient->metaObject()->indexOfSignal("updated()") >= 0) {
    // The gradient is known only as a QObject, so the connection is made by name at run time;
    // repaint() has to stay a slot for this to resolve.
    gradientUpdates_ = connect(gradient, SIGNAL(updated()), this, SLOT(repaint()));
  }
  repaint();
  Q_EMIT gradientChanged();
}

QRectF RoundedBoxItem::snappedBox(const QSizeF& size, qreal devicePixelRatio) {
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  // A width of 33 points at ratio 1.25 is 41.25 device pixels, rounded to 41, which gives 32.8
  // points.
  return QRectF(0, 0, std::round(size.width() * ratio) / ratio,
                std::round(size.height() * ratio) / ratio);
}

qreal RoundedBoxItem::snappedLineWidth(qreal width, qreal devicePixelRatio) {
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  // One point at ratio 1.25 rounds to 1 pixel, or 0.8 points; a width of 0.2 would round to 0 and
  // is lifted to one pixel.
  return std::max(1.0, std::round(width * ratio)) / ratio;
}

std::optional<QLinearGradient> RoundedBoxItem::fillGradient(const QRectF& box) const {
  if (!gradient_) return std::nullopt;
  const QQmlListReference stops(gradient_, "stops");
  if (!stops.isValid() || stops.count() == 0) return std::nullopt;
  const bool horizontal = gradient_->property("orientation").toInt() == Qt::Horizontal;
  QLinearGradient fill(box.topLeft(), horizontal ? box.topRight() : box.bottomLeft());
  for (qsizetype i = 0; i < stops.count(); ++i) {
    const QObject* stop = stops.at(i);
    if (!stop) continue;
    // QGradient ignores positions outside 0 to 1, so clamping keeps the colour of such a stop at
    // the nearer end.
    fill.setColorAt(std::clamp(stop->property("position").toReal(), 0.0, 1.0),
                    stop->property("color").value<QColor>());
  }
  return fill;
}

void RoundedBoxItem::paint(QPainter* painter, const QRectF& box, qreal radius,
                           qreal devicePixelRatio) const {
  painter->setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(box, radius, radius);
  if (const auto fill = fillGradient(box)) {
    painter->fillPath(outline, *fill);
  } else {
    painter->fillPath(outline, color_);
  }
  if (!border_.isShown()) return;
  // The hairline lies inside the edge, as a Rectangle's border does.
  const qreal line = snappedLineWidth(border_.width(), devicePixelRatio);
  // A stroke is centred on its path. Moving the path in by half the line puts the outer edge of
  // the line on the box's edge, and taking the same half off the radius keeps the two curves
  // concentric.
  const qreal half = line / 2;
  QPainterPath border;
  border.addRoundedRect(box.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                        std::max(0.0, radius - half));
  painter->strokePath(border, QPen(border_.color(), line));
}

QSGNode* RoundedBoxItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
  QQuickWindow* shownIn = window();
  const qreal ratio = shownIn ? shownIn->effectiveDevicePixelRatio() : 1;
  const QRectF box = snappedBox(size(), ratio);
  // The snapped box is already a whole number of pixels; rounding only removes the error of
  // dividing and multiplying by the ratio, where truncating could lose a pixel.
  const int wide = int(std::lround(box.width() * ratio));
  const int high = int(std::lround(box.height() * ratio));
  if (!shownIn || wide <= 0 || high <= 0) {
    delete oldNode;
    return nullptr;
  }
  const qreal radius = std::clamp(radius_, 0.0, std::min(box.width(), box.height()) / 2);
  // Every curve, its antialiased edge and the hairline lie within this many pixels of a side.
  const int corner = int(std::ceil(radius * ratio)) + 2;
  const bool horizontalGradient =
      gradient_ && gradient_->property("orientation").toInt() == Qt::Horizontal;
  // The axis along which a gradient runs can't be stretched, as its pixels differ. A plain box 41
  // pixels wide with a corner of 12 needs a picture only 2 * 12 + 1 = 25 pixels wide.
  const RoundedBoxAxis across = RoundedBoxAxis::of(wide, corner, !gradient_ || !horizontalGradient);
  const RoundedBoxAxis down = RoundedBoxAxis::of(high, corner, !gradient_ || horizontalGradient);
  const QSize picture(across.pictureLength, down.pictureLength);

  // The node is kept from frame to frame: the software renderer places a node added in the
  // same frame as its item moves where the item was.
  RoundedBoxNode* root = oldNode ? RoundedBoxNode::of(oldNode) : RoundedBoxNode::create(shownIn);
  QImage image;
  // A new node holds no picture, so it needs one even if nothing else changed. A resize that
  // alters the clamped radius is caught by the size check: the shorter side is then painted whole,
  // so its picture length changes too. Otherwise the image stays null and the node keeps its
  // picture.
  if (pictureDirty_ || !oldNode || picture != pictureSize_ || ratio != pictureRatio_) {
    image = QImage(picture, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(ratio, ratio);
    paint(&painter, QRectF(0, 0, picture.width() / ratio, picture.height() / ratio), radius, ratio);
    pictureSize_ = picture;
    pictureRatio_ = ratio;
    pictureDirty_ = false;
  }
  root->show(shownIn, image, ratio, across, down);
  return root->node();
}

void RoundedBoxItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // Only update(), so that the cached picture survives; the node's coordinates are the item's own,
  // so a move needs nothing here.
  if (newGeometry.size() != oldGeometry.size()) update();
}

void RoundedBoxItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemDevicePixelRatioHasChanged) repaint();
}
