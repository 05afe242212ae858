#pragma once

#include <QObject>
#include <QTimer>
#include <map>

#include "Agents/Hooks/HookInstaller.h"

// The installation rounds that keep every present agent hooked: after the agents' locations
// are resolved, then every 60 s and whenever the application becomes active. Owned by the
// application model; lives on the main thread.
class AgentInstaller : public QObject {
  Q_OBJECT
 public:
  explicit AgentInstaller(QObject* parent = nullptr);

  // Refreshes the bridge link, resolves the agents' locations in the background and, when
  // that is done, runs the first round and starts the 60 s timer and the activation trigger.
  void start();

  // One round: installs for each agent that AgentEnvironment::isInstalled() reports present
  // and that the user has not disconnected, in AgentKind order. Gives each failure by agent.
  static std::map<AgentKind, HookError> installRound();

  // The failures of the last round.
  const std::map<AgentKind, HookError>& lastErrors() const { return lastErrors_; }

 Q_SIGNALS:
  // After every round (the store refreshes its Codex hook notice here).
  void roundFinished();

 private:
  void runRound();

  QTimer timer_;
  bool resolved_ = false;
  std::map<AgentKind, HookError> lastErrors_;
};
