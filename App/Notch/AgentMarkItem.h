#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>

// An agent's figure (AgentMarks::path, a 24 × 24 box scaled to the item), filled in `color`
// with the odd-even rule. Painted with QPainter into the item's image at the device pixel
// ratio of the window it shows in, so it is as sharp and as well placed at 125 %, 150 % or
// 200 % as at 100 %, under every renderer, and clipped like any image. An unknown agent draws
// nothing. Main thread.
class AgentMarkItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(AgentMarkFigure)
  // The agent's raw name ("claude", "codex", …).
  Q_PROPERTY(QString agent READ agent WRITE setAgent NOTIFY agentChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit AgentMarkItem(QQuickItem* parent = nullptr);

  QString agent() const { return agent_; }
  void setAgent(const QString& agent);
  QColor color() const { return color_; }
  void setColor(const QColor& color);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void agentChanged();
  void colorChanged();

 private:
  QString agent_;
  QColor color_{Qt::white};
  QPainterPath figure_;  // in the 24 × 24 box
};
