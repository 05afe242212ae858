#pragma once

#include <QtQml/qqmlregistration.h>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "Agents/Hooks/AgentSetup.h"
#include "Agents/Hooks/HookInstaller.h"
#include "Onboarding/SetupRows.h"
#include "Shared/ZizoduProtocol.h"

class SetupStatus;

// The guide's Agents step: one row per agent that can be watched (Claude Code and Codex
// always, the others when they are on this machine), each showing its hook state from the
// guide's status with the one action that moves it on, and the text of the last failed
// connection attempt. Main thread only.
class AgentsStepModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the setup guide")
  Q_PROPERTY(SetupRowList* rows READ rows CONSTANT)
  // The last failed connection attempt's description (shown as plain text); empty when none.
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)

 public:
  // What the rows' buttons do; every member has the desktop's own behaviour when empty.
  struct Actions {
    std::function<bool(AgentKind)> isInstalled;  // AgentEnvironment::isInstalled
    std::function<bool()> codexAppInstalled;     // CodexHookApproval::isAppInstalled
    std::function<std::optional<HookError>(AgentKind)> connect;
    std::function<void(const QUrl&)> openUrl;        // download pages
    std::function<void(const QString&)> revealFile;  // RevealFile::show
    std::function<void()> openCodexSettings;
    std::function<QDateTime()> now;
  };

  AgentsStepModel(SetupStatus& status, Actions actions, QObject* parent = nullptr);

  SetupRowList* rows() { return &rows_; }
  const QString& error() const { return error_; }

  // The rows for these setups, with the listed agents' raw names as keys. An agent missing
  // from `setups` shows as not connected.
  static std::vector<SetupRowData> buildRows(const std::map<AgentKind, AgentSetup>& setups,
                                             const std::function<bool(AgentKind)>& isInstalled,
                                             bool codexAppInstalled, const QDateTime& now);

  // A row's button: "connect" (also behind "Try Again"), "download", "showFile",
  // "openCodexSettings". Connecting refreshes the status whether it worked or not.
  Q_INVOKABLE void act(const QString& agent, const QString& action);
  // Forgets the error text: the step is shown anew.
  Q_INVOKABLE void reset();
  // Rebuilds the rows from the status now.
  void rebuild();

 Q_SIGNALS:
  void errorChanged();

 private:
  void setError(QString error);

  SetupStatus& status_;
  Actions actions_;
  SetupRowList rows_;
  QString error_;
};
