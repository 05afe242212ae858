#pragma once

#include <QString>

// Whether Codex runs the application's hooks: `ready` (trusted and on, or Codex carries none
// of them), `needsApproval` (Codex has not trusted their current form) or `disabled` (trusted,
// but at least one is turned off). HookInstaller::codexHookStatus() reads it from Codex's files.
enum class CodexHookStatus { ready, needsApproval, disabled };

// "ready", "needsApproval", "disabled".
inline QString rawValue(CodexHookStatus status) {
  switch (status) {
    case CodexHookStatus::ready: return QStringLiteral("ready");
    case CodexHookStatus::needsApproval: return QStringLiteral("needsApproval");
    case CodexHookStatus::disabled: return QStringLiteral("disabled");
  }
  return {};
}
