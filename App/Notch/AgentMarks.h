#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QString>

#include "Shared/ZizoduProtocol.h"

// The small mark that stands for each agent on the island, the agents tab and the settings:
// a simple geometric figure of our own per agent (a ring, a hexagon, a triangle, brackets,
// bars, a diamond, twin rings, a framed plus), drawn from an SVG path in a 24 × 24 box with
// the odd-even fill rule. Pure functions; any thread.
namespace AgentMarks {

// The SVG path data of the agent's mark in a 24 × 24 box.
QString path(AgentKind agent);
// How much larger than its frame the mark is drawn (Amp 1.3, the others 1.0); the mark stays
// centred on its frame.
double scale(AgentKind agent);
// Claude Code is always orange; every other mark is white on the island and takes
// `windowText` (the window's primary label colour) in an ordinary window.
QColor fill(AgentKind agent, bool inWindow, const QColor& windowText);
// The accessible name: the agent's title.
QString label(AgentKind agent);

}  // namespace AgentMarks

// AgentMarks for QML, by the agent's raw name ("claude", "codex", …). An unknown name draws
// nothing (an empty path). Main thread.
class AgentMarksSingleton : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AgentMarks)
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QString path(const QString& agent) const;
  Q_INVOKABLE double scale(const QString& agent) const;
  // In a window the application palette's window text colour stands for the label colour.
  Q_INVOKABLE QColor fill(const QString& agent, bool inWindow) const;
  Q_INVOKABLE QString label(const QString& agent) const;
  // The agent's accent colour; white for an unknown name.
  Q_INVOKABLE QColor accent(const QString& agent) const;
};
