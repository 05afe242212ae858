/*
 * Spells each status kind as its enumerator's name, the text that AgentSession passes to QML as
 * statusKind.
 */
#include "Agents/Sessions/AgentStatus.h"

QString AgentStatus::kindName() const {
  switch (kind_) {
    case Kind::runningTool:
      return QStringLiteral("runningTool");
    case Kind::idle:
      return QStringLiteral("idle");
    case Kind::thinking:
      return QStringLiteral("thinking");
    case Kind::compacting:
      return QStringLiteral("compacting");
    case Kind::needsAttention:
      return QStringLiteral("needsAttention");
    case Kind::done:
      return QStringLiteral("done");
    case Kind::ended:
      return QStringLiteral("ended");
  }
  // Reached only by a value that matches no enumerator.
  return {};
}
