#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QElapsedTimer>
#include <QQuickPaintedItem>
#include <functional>

class FrameTicker;

// The working-agents grid: cells × cells squares in `color` whose opacities pulse on the
// rhythms of ActivityGridMath, counted from the moment the item was made. It repaints about 12
// times a second while it is shown (each frame the pulses at that moment) and not at all while
// hidden. Main thread.
class ActivityGridItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(ActivityGridCanvas)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(int cells READ cells WRITE setCells NOTIFY cellsChanged)
  Q_PROPERTY(bool ticking READ isTicking NOTIFY tickingChanged)

 public:
  // Seconds since the grid appeared.
  using TimeSource = std::function<double()>;

  explicit ActivityGridItem(QQuickItem* parent = nullptr);
  ~ActivityGridItem() override;

  QColor color() const { return color_; }
  // An equal colour changes nothing and draws nothing.
  void setColor(const QColor& color);
  int cells() const { return cells_; }
  void setCells(int cells);
  bool isTicking() const;
  void setTimeSource(TimeSource source);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void colorChanged();
  void cellsChanged();
  void tickingChanged();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void updateTicking();

  FrameTicker* ticker_;  // child
  QElapsedTimer age_;
  TimeSource time_;
  QColor color_ = Qt::white;
  int cells_ = 4;
  bool complete_ = false;
  bool wasTicking_ = false;
};
