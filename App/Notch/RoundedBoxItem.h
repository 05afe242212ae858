#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QQuickPaintedItem>

// A filled rectangle with round corners (a capsule when the radius is half its height) and an
// optional hairline inside its edge, painted with QPainter into the item's image at the
// device pixel ratio of its window. Qt Quick's software renderer draws a rounded Rectangle
// from corner pieces and straight fills that no longer meet at a fractional scale (125 %,
// 150 %): the edges of a button turn ragged there. This one is smooth at every scale.
// Main thread.
class RoundedBoxItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(RoundedBox)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  // Clamped to half the shorter side.
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY borderChanged)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY borderChanged)

 public:
  explicit RoundedBoxItem(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& color);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  qreal borderWidth() const { return borderWidth_; }
  void setBorderWidth(qreal width);
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& color);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void colorChanged();
  void radiusChanged();
  void borderChanged();

 private:
  QColor color_{Qt::white};
  qreal radius_ = 0;
  qreal borderWidth_ = 0;
  QColor borderColor_{Qt::transparent};
};
