#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QQuickPaintedItem>

// A QML item that fills the island outline (NotchShape) over its whole size. Both radii are
// ordinary properties, so QML animates them like any other number while the island moves
// between its closed, hovering and open forms.
class NotchOutline : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double topRadius READ topRadius WRITE setTopRadius NOTIFY topRadiusChanged)
  Q_PROPERTY(double bottomRadius READ bottomRadius WRITE setBottomRadius NOTIFY bottomRadiusChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit NotchOutline(QQuickItem* parent = nullptr);

  void paint(QPainter* painter) override;
  // Only points within the outline belong to the item.
  bool contains(const QPointF& point) const override;

  double topRadius() const { return topRadius_; }
  void setTopRadius(double value);
  double bottomRadius() const { return bottomRadius_; }
  void setBottomRadius(double value);
  QColor color() const { return color_; }
  void setColor(const QColor& value);

 Q_SIGNALS:
  void topRadiusChanged();
  void bottomRadiusChanged();
  void colorChanged();

 private:
  double topRadius_ = 6;
  double bottomRadius_ = 10;
  QColor color_ = Qt::black;
};
