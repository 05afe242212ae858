#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>

#include "Agents/Hooks/HookInstaller.h"

// The installation rounds that keep every present agent hooked: once the agents' locations
// are resolved, and every 60 s and whenever the application becomes active from the start,
// with the locations resolved so far. Owned by the application model; lives on the main
// thread.
class AgentInstaller : public QObject {
  Q_OBJECT
 public:
  explicit AgentInstaller(QObject* parent = nullptr);

  static constexpr int kProbeDelayMs = 2'000;

  // Refreshes the bridge link, starts the 60 s timer and the activation trigger at once, and
  // kProbeDelayMs later resolves the agents' locations in the background (the login shell it
  // runs would compete with the island's first drawing); when that is done, runs a round and
  // then calls `afterResolvedRound` (when given). Called once.
  void start(std::function<void()> afterResolvedRound = {});

  // One round: installs for each agent that AgentEnvironment::isInstalled() reports present
  // and that the user has not disconnected, in AgentKind order. Gives each failure by agent.
  static std::map<AgentKind, HookError> installRound();

 Q_SIGNALS:
  // After every round.
  void roundFinished();

 private:
  void runRound();

  QTimer timer_;
};
