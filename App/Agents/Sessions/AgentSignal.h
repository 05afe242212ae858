#pragma once

#include <QString>

// What the session store reports to the application model together with the session.
enum class AgentSignal { sessionStarted, promptSubmitted, needsAttention, finished, ended };

// The case name: "sessionStarted", "promptSubmitted", …
inline QString signalName(AgentSignal signal) {
  switch (signal) {
    case AgentSignal::sessionStarted:
      return QStringLiteral("sessionStarted");
    case AgentSignal::promptSubmitted:
      return QStringLiteral("promptSubmitted");
    case AgentSignal::needsAttention:
      return QStringLiteral("needsAttention");
    case AgentSignal::finished:
      return QStringLiteral("finished");
    case AgentSignal::ended:
      return QStringLiteral("ended");
  }
  return {};
}
