/*
 * Fills an agent's vector figure, parsing its path once per agent change so that painting only has
 * to scale and fill.
 */
#include "Notch/AgentMarkItem.h"

#include <QPainter>

#include "Notch/AgentMarks.h"
#include "Notch/SvgPathData.h"

namespace {

constexpr qreal kBox = 24;

}  // namespace

AgentMarkItem::AgentMarkItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void AgentMarkItem::setAgent(const QString& agent) {
  if (agent == agent_) return;
  agent_ = agent;
  const auto kind = agentKindFromRaw(agent.toStdString());
  figure_ = kind ? SvgPathData::parse(AgentMarks::path(*kind)) : QPainterPath();
  // Set after every assignment, because a new path brings its own fill rule along.
  figure_.setFillRule(Qt::OddEvenFill);
  update();
  Q_EMIT agentChanged();
}

void AgentMarkItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
  Q_EMIT colorChanged();
}

void AgentMarkItem::paint(QPainter* painter) {
  if (figure_.isEmpty() || width() <= 0 || height() <= 0) return;
  painter->setRenderHint(QPainter::Antialiasing);
  // The axes scale separately, so a 48 × 24 item stretches the figure to double width.
  painter->scale(width() / kBox, height() / kBox);
  painter->fillPath(figure_, color_);
}
