/*
 * Puts the model's ports in front of the session store, the usage tracker and the hook installer.
 * Each service creates its object in the constructor, owns it alone and passes calls straight
 * through on the caller's thread, with nothing queued or cached in between.
 */
#include "Services/AgentServices.h"

#include "Agents/Hooks/AgentInstaller.h"
#include "Agents/Sessions/AgentStore.h"
#include "Agents/Usage/UsageTracker.h"
#include "Runtime/Clock.h"
#include "Agents/Hooks/HookInstaller.h"
#include "Agents/Socket/ZizoduConnection.h"

SessionStoreService::SessionStoreService(Preferences& prefs)
    : store_(std::make_unique<AgentStore>(prefs, Clock::system())) {}
// Defaulted here, not in the header, because unique_ptr needs the complete AgentStore to delete it
// and the header only declares that class.
SessionStoreService::~SessionStoreService() = default;
void SessionStoreService::handle(std::shared_ptr<ZizoduConnection> connection,
                                 const nlohmann::json& payload) {
  store_->handle(std::move(connection), payload);
}
void SessionStoreService::setOnSignal(SignalHandler handler) {
  store_->setOnSignal(std::move(handler));
}
void SessionStoreService::setHasUnseenFinish(bool value) { store_->setHasUnseenFinish(value); }
void SessionStoreService::refreshCodexApproval() { store_->refreshCodexApproval(); }

UsageTrackerService::UsageTrackerService() : tracker_(std::make_unique<UsageTracker>()) {}
UsageTrackerService::~UsageTrackerService() = default;
void UsageTrackerService::start() { tracker_->start(); }
void UsageTrackerService::ingestClaudeStatusLine(const nlohmann::json& payload) {
  tracker_->ingestClaudeStatusLine(payload);
}
void UsageTrackerService::refreshClaude(bool force) { tracker_->refreshClaude(force); }
void UsageTrackerService::locationsResolved() { tracker_->locationsResolved(); }
void UsageTrackerService::refreshCodex() { tracker_->refreshCodex(); }
void UsageTrackerService::refreshOthers(std::optional<AgentKind> agent) {
  tracker_->refreshOthers(agent);
}

AgentInstallationRounds::AgentInstallationRounds()
    : installer_(std::make_unique<AgentInstaller>()) {}

AgentInstallationRounds::~AgentInstallationRounds() = default;

void AgentInstallationRounds::refreshBridgeLink() { HookInstaller::refreshZizoduLink(); }

void AgentInstallationRounds::start(std::function<void()> afterEachRound,
                                    std::function<void()> afterResolvedRound) {
  // Connected before start() so that no round is missed. An empty function is left out, since
  // calling one throws std::bad_function_call. With the installer as context the connection ends
  // with it; a second call would connect again.
  if (afterEachRound) {
    QObject::connect(installer_.get(), &AgentInstaller::roundFinished, installer_.get(),
                     std::move(afterEachRound));
  }
  installer_->start(std::move(afterResolvedRound));
}
