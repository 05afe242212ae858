#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QGradient>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <optional>

// The hairline of a RoundedBox, set as a Rectangle's is (`border.width`, `border.color`). As
// with a Rectangle, none is drawn until the width or the colour is set.
class RoundedBoxBorder : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

 public:
  using QObject::QObject;

  qreal width() const { return width_; }
  void setWidth(qreal width);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  // Whether a line is drawn at all.
  bool isShown() const { return set_ && width_ > 0 && color_.alpha() > 0; }

 Q_SIGNALS:
  void changed();

 private:
  qreal width_ = 1;
  QColor color_{Qt::black};
  bool set_ = false;
};

// A filled rectangle with round corners (a capsule when the radius is half its height), an
// optional hairline inside its edge and an optional gradient, painted with QPainter at the
// device pixel ratio of its window. It takes a Rectangle's properties (`color`, `radius`,
// `border`, `gradient`), so a rounded Rectangle becomes one by its name.
//
// Qt Quick's software renderer draws a rounded Rectangle from corner pieces and straight fills
// sized in whole points: at 125 % and 150 % they no longer meet, and the box overhangs its
// size by a device pixel. This one ends on whole device pixels, with its hairline at least one
// device pixel wide, and its round edges smooth at every scale; at 100 % it covers the same
// pixels as the Rectangle.
//
// Nothing changes along a box's straight sides, so it keeps one small picture: its corners and
// one row and one column of pixels between them, which the renderer stretches over the rest
// (a gradient's direction is painted whole), drawn as one node (RoundedBoxNode) so that no
// edge opens between its parts when the box is scaled. A box costs the same whether it is a
// button or a card many screens tall, and a change of size paints nothing. Main thread; the
// picture is painted in updatePaintNode, while the main thread waits for the scene graph.
class RoundedBoxItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(RoundedBox)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  // Clamped to half the shorter side.
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(RoundedBoxBorder* border READ border CONSTANT)
  // A Qt Quick `Gradient` (its `stops` and `orientation` are read); it replaces `color`.
  Q_PROPERTY(QObject* gradient READ gradient WRITE setGradient NOTIFY gradientChanged)

 public:
  explicit RoundedBoxItem(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& color);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  RoundedBoxBorder* border() { return &border_; }
  QObject* gradient() const { return gradient_; }
  void setGradient(QObject* gradient);

  // Paints the box of `box` (its top left at the origin) with corners of `radius`.
  void paint(QPainter* painter, const QRectF& box, qreal radius, qreal devicePixelRatio) const;

  // The box drawn in an item of `size` at `devicePixelRatio`: its far edges rounded to whole
  // device pixels, in points.
  static QRectF snappedBox(const QSizeF& size, qreal devicePixelRatio);
  // The width in points of a hairline of `width` points: whole device pixels, at least one.
  static qreal snappedLineWidth(qreal width, qreal devicePixelRatio);
  // The size in device pixels of the picture the box last painted; empty before its first.
  QSize pictureSize() const { return pictureSize_; }

 Q_SIGNALS:
  void colorChanged();
  void radiusChanged();
  void gradientChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private Q_SLOTS:
  // The look changed: the picture is painted again at the next frame.
  void repaint();

 private:
  // The gradient's stops spread over `box`; none when there is no gradient.
  std::optional<QLinearGradient> fillGradient(const QRectF& box) const;

  QColor color_{Qt::white};
  qreal radius_ = 0;
  RoundedBoxBorder border_;
  QPointer<QObject> gradient_;
  QMetaObject::Connection gradientUpdates_;
  bool pictureDirty_ = true;
  QSize pictureSize_;
  qreal pictureRatio_ = 0;
};
