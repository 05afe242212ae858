#include "Services/AgentServices.h"

#include "Agents/AgentInstaller.h"
#include "Agents/HookInstaller.h"
#include "Agents/ZizoduConnection.h"

void NullAgentStore::handle(std::shared_ptr<ZizoduConnection> connection) { connection->reply(); }

AgentInstallationRounds::AgentInstallationRounds()
    : installer_(std::make_unique<AgentInstaller>()) {}

AgentInstallationRounds::~AgentInstallationRounds() = default;

void AgentInstallationRounds::refreshBridgeLink() { HookInstaller::refreshZizoduLink(); }

void AgentInstallationRounds::start(std::function<void()> afterFirstRound) {
  // The installer emits after every round; only the first one is followed by the callback.
  QObject::connect(installer_.get(), &AgentInstaller::roundFinished, installer_.get(),
                   std::move(afterFirstRound), Qt::SingleShotConnection);
  installer_->start();
}
