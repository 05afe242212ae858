/*
 * Supplies the drawing data for agent marks: an SVG path, a scale, a fill colour and a label. The
 * free functions take an AgentKind and keep no state. The singleton's methods take a raw name from
 * QML, parse it through kind() and forward the result to those functions or to AgentKindInfo. A
 * name that does not parse gets its fallback in the singleton, so the free functions deal with
 * parsed kinds alone.
 */
#include "Notch/AgentMarks.h"

#include <QGuiApplication>
#include <QPalette>

#include "Agents/Sessions/AgentKindInfo.h"
#include "Design/Colors.h"

namespace AgentMarks {

QString path(AgentKind agent) {
  switch (agent) {
    case AgentKind::claude:  // a ring around a dot
      // Circles of radius 10, 6.5 and 3 share the centre (12, 12), so odd-even filling paints the
      // outer band, skips the gap and paints the dot. Each circle is two half arcs, because an SVG
      // arc that ends where it starts draws nothing.
      return QStringLiteral(
          "M 2 12 A 10 10 0 1 0 22 12 A 10 10 0 1 0 2 12 Z "
          "M 5.5 12 A 6.5 6.5 0 1 0 18.5 12 A 6.5 6.5 0 1 0 5.5 12 Z "
          "M 9 12 A 3 3 0 1 0 15 12 A 3 3 0 1 0 9 12 Z");
    case AgentKind::codex:  // a hexagonal frame
      return QStringLiteral(
          "M 12 1 L 21.53 6.5 L 21.53 17.5 L 12 23 L 2.47 17.5 L 2.47 6.5 Z "
          "M 12 5.5 L 17.63 8.75 L 17.63 15.25 L 12 18.5 L 6.37 15.25 L 6.37 8.75 Z");
    case AgentKind::cursor:  // a solid triangle
      return QStringLiteral("M 12 2 L 22 21 L 2 21 Z");
    case AgentKind::opencode:  // a pair of square brackets
      return QStringLiteral(
          "M 3 3 H 9 V 6 H 6 V 18 H 9 V 21 H 3 Z "
          "M 21 3 H 15 V 6 H 18 V 18 H 15 V 21 H 21 Z");
    case AgentKind::amp:  // three level bars
      return QStringLiteral(
          "M 3 10 H 7 V 21 H 3 Z M 10 3 H 14 V 21 H 10 Z M 17 7 H 21 V 21 H 17 Z");
    case AgentKind::devin:  // a diamond frame
      return QStringLiteral("M 12 1 L 23 12 L 12 23 L 1 12 Z M 12 6 L 18 12 L 12 18 L 6 12 Z");
    case AgentKind::gemini:  // twin discs whose overlap is open
      // The discs have radius 6.5 around x 8.5 and x 15.5, so they overlap from x 9 to x 15, where
      // two outlines cancel out.
      return QStringLiteral(
          "M 2 12 A 6.5 6.5 0 1 0 15 12 A 6.5 6.5 0 1 0 2 12 Z "
          "M 9 12 A 6.5 6.5 0 1 0 22 12 A 6.5 6.5 0 1 0 9 12 Z");
    case AgentKind::copilot:  // a framed plus
      // The plus is the third outline around its own area, so it is painted again inside the
      // cut-out square.
      return QStringLiteral(
          "M 2 2 H 22 V 22 H 2 Z M 5 5 V 19 H 19 V 5 Z "
          "M 10.5 7 H 13.5 V 10.5 H 17 V 13.5 H 13.5 V 17 H 10.5 V 13.5 H 7 V 10.5 H 10.5 Z");
  }
  // A kind without a case above ends here and draws nothing.
  return {};
}

double scale(AgentKind agent) { return agent == AgentKind::amp ? 1.3 : 1.0; }

QColor fill(AgentKind agent, bool inWindow, const QColor& windowText) {
  if (agent == AgentKind::claude) return Colors::claudeOrange();
  return inWindow ? windowText : QColor(Qt::white);
}

QString label(AgentKind agent) { return AgentKindInfo::title(agent); }

}  // namespace AgentMarks

namespace {

std::optional<AgentKind> kind(const QString& raw) { return agentKindFromRaw(raw.toStdString()); }

}  // namespace

QString AgentMarksSingleton::path(const QString& agent) const {
  const auto k = kind(agent);
  return k ? AgentMarks::path(*k) : QString();
}

double AgentMarksSingleton::scale(const QString& agent) const {
  const auto k = kind(agent);
  return k ? AgentMarks::scale(*k) : 1.0;
}

QColor AgentMarksSingleton::fill(const QString& agent, bool inWindow) const {
  const auto k = kind(agent);
  const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
  return k ? AgentMarks::fill(*k, inWindow, text) : QColor(Qt::white);
}

QString AgentMarksSingleton::label(const QString& agent) const {
  const auto k = kind(agent);
  return k ? AgentMarks::label(*k) : QString();
}

QColor AgentMarksSingleton::accent(const QString& agent) const {
  const auto k = kind(agent);
  return k ? AgentKindInfo::accent(*k) : QColor(Qt::white);
}
