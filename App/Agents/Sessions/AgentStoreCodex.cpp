// The Codex hook notice: whether Codex runs the application's hooks.

#include "Agents/Sessions/AgentStore.h"
#include "Preferences/Preferences.h"

void AgentStore::refreshCodexApproval() {
  // With Codex tracking off there is nothing to ask the user about.
  const CodexHookStatus status =
      prefs_.isAgentEnabled(AgentKind::codex)
          ? (codexStatusSource_ ? codexStatusSource_() : CodexHookStatus::ready)
          : CodexHookStatus::ready;
  setCodexHookStatus(status);
}

void AgentStore::noteCodexRequest() {
  // A request that Codex's hooks delivered shows that Codex runs them.
  setCodexHookStatus(CodexHookStatus::ready);
}

void AgentStore::setCodexHookStatus(CodexHookStatus status) {
  if (codexHookStatus_ == status) return;
  codexHookStatus_ = status;
  Q_EMIT codexHookStatusChanged();
}
