#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <vector>

#include "Agents/Hooks/AgentSetup.h"
#include "Agents/Usage/UsageMeter.h"
#include "Agents/Usage/UsageTracker.h"
#include "Onboarding/SetupRows.h"

class SetupStatus;

// The guide's Limits step: whether the usage limits of Codex and of Claude Code can be read,
// each with its current use in one line, and for Claude Code why the limits are missing with
// a way to check again. Follows the tracker's changes, and the guide's reading of Claude
// Code's setup, so that it calls the agent missing only when the Agents step does too; starts
// no probe but the one behind "Check Again". Main thread only.
class LimitsStepModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the setup guide")
  Q_PROPERTY(SetupRowList* rows READ rows CONSTANT)

 public:
  // The shell command that installs Claude Code.
  static constexpr char kInstallCommand[] = "curl -fsSL https://claude.ai/install.sh | bash";

  // `tracker` may be null (no usage tracker in this application): both rows then show their
  // waiting state.
  LimitsStepModel(SetupStatus& status, UsageTracker* tracker, QObject* parent = nullptr);

  SetupRowList* rows() { return &rows_; }

  // "<label> <percent>%" of at most the first two meters, joined by " · "; halves round away
  // from zero.
  static QString summary(const std::vector<UsageMeter>& meters);
  // `claudeSetup`: how far the Agents step finds Claude Code set up.
  static std::vector<SetupRowData> buildRows(ClaudeUsageState claudeState,
                                             const std::vector<UsageMeter>& claude,
                                             const std::vector<UsageMeter>& codex,
                                             AgentSetup::State claudeSetup);

  // "checkAgain": a forced Claude probe.
  Q_INVOKABLE void act(const QString& key, const QString& action);
  void rebuild();

 private:
  SetupStatus& status_;
  QPointer<UsageTracker> tracker_;
  SetupRowList rows_;
};
