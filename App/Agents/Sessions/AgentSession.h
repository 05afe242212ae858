#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "Agents/Sessions/AgentStatus.h"
#include "Agents/Sessions/PendingDecision.h"
#include "Shared/ZizoduProtocol.h"

// One agent session as the store knows it from hook events. Only the session store assigns;
// the island and the application model read. Lives on the main thread.
//
// Every observed property notifies only when an assigned value differs from the current one,
// except `pending`, which notifies on every assignment. Optional texts are absent or present
// (an absent and an empty text differ); QML reads an absent text as "".
class AgentSession : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString agentRaw READ agentRaw CONSTANT)
  Q_PROPERTY(QString agentTitle READ agentTitle CONSTANT)
  Q_PROPERTY(QString sessionID READ sessionID CONSTANT)
  Q_PROPERTY(QString cwd READ cwd NOTIFY cwdChanged)
  Q_PROPERTY(QString projectName READ projectName NOTIFY cwdChanged)
  Q_PROPERTY(QString transcriptPath READ transcriptPathText NOTIFY transcriptPathChanged)
  Q_PROPERTY(QString statusKind READ statusKind NOTIFY statusChanged)
  Q_PROPERTY(QString statusTool READ statusTool NOTIFY statusChanged)
  Q_PROPERTY(bool working READ isWorking NOTIFY statusChanged)
  Q_PROPERTY(QString toolDetail READ toolDetailText NOTIFY toolDetailChanged)
  Q_PROPERTY(QString activity READ activityText NOTIFY activityChanged)
  Q_PROPERTY(QString lastPrompt READ lastPromptText NOTIFY lastPromptChanged)
  Q_PROPERTY(QString lastMessage READ lastMessageText NOTIFY lastMessageChanged)
  Q_PROPERTY(QDateTime startedAt READ startedAt NOTIFY startedAtChanged)
  Q_PROPERTY(QDateTime updatedAt READ updatedAt NOTIFY updatedAtChanged)
  // An invalid date while no prompt was submitted.
  Q_PROPERTY(QDateTime turnStartedAt READ turnStartedAtValue NOTIFY turnStartedAtChanged)
  Q_PROPERTY(int activeSubagents READ activeSubagents NOTIFY activeSubagentsChanged)
  Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingChanged)
  Q_PROPERTY(bool needsUser READ needsUser NOTIFY needsUserChanged)
  Q_PROPERTY(QString model READ modelText NOTIFY modelChanged)

 public:
  using PendingList = std::vector<std::shared_ptr<PendingDecision>>;

  // A new session: idle, started and updated at `now`, no subagents, nothing pending, every
  // optional field absent. Its id is makeID(agent, sessionID).
  AgentSession(AgentKind agent, QString sessionID, QString cwd, ProcessContext context,
               QDateTime now, QObject* parent = nullptr);

  // The agent's raw value, a colon and the agent's session id: "claude:abc".
  static QString makeID(AgentKind agent, const QString& sessionID);

  const QString& id() const { return id_; }
  AgentKind agent() const { return agent_; }
  QString agentRaw() const;
  QString agentTitle() const;
  const QString& sessionID() const { return sessionID_; }

  const QString& cwd() const { return cwd_; }
  const std::optional<QString>& transcriptPath() const { return transcriptPath_; }
  const ProcessContext& context() const { return context_; }
  const AgentStatus& status() const { return status_; }
  const std::optional<QString>& toolDetail() const { return toolDetail_; }
  const std::optional<QString>& activity() const { return activity_; }
  const std::optional<QString>& lastPrompt() const { return lastPrompt_; }
  const std::optional<QString>& lastMessage() const { return lastMessage_; }
  const QDateTime& startedAt() const { return startedAt_; }
  const QDateTime& updatedAt() const { return updatedAt_; }
  const std::optional<QDateTime>& turnStartedAt() const { return turnStartedAt_; }
  int activeSubagents() const { return activeSubagents_; }
  const PendingList& pending() const { return pending_; }  // oldest first
  const std::optional<QString>& model() const { return model_; }

  void setCwd(const QString& cwd);
  void setTranscriptPath(const std::optional<QString>& path);
  void setContext(const ProcessContext& context);
  void setStatus(const AgentStatus& status);
  void setToolDetail(const std::optional<QString>& detail);
  void setActivity(const std::optional<QString>& activity);
  void setLastPrompt(const std::optional<QString>& prompt);
  void setLastMessage(const std::optional<QString>& message);
  void setStartedAt(const QDateTime& time);
  void setUpdatedAt(const QDateTime& time);
  void setTurnStartedAt(const std::optional<QDateTime>& time);
  // Never below 0: a negative count is stored as 0.
  void setActiveSubagents(int count);
  // Notifies on every assignment, also of an unchanged list.
  void setPending(PendingList pending);
  void setModel(const std::optional<QString>& model);

  // The last component of cwd ("/" for the root); "~" when that is empty.
  QString projectName() const;
  // A decision is pending or the status is needsAttention.
  bool needsUser() const;
  bool isWorking() const { return status_.isWorking(); }

  // Texts for QML.
  QString transcriptPathText() const { return transcriptPath_.value_or(QString()); }
  QString statusKind() const { return status_.kindName(); }
  QString statusTool() const { return status_.tool(); }
  QString toolDetailText() const { return toolDetail_.value_or(QString()); }
  QString activityText() const { return activity_.value_or(QString()); }
  QString lastPromptText() const { return lastPrompt_.value_or(QString()); }
  QString lastMessageText() const { return lastMessage_.value_or(QString()); }
  QDateTime turnStartedAtValue() const { return turnStartedAt_.value_or(QDateTime()); }
  int pendingCount() const { return int(pending_.size()); }
  QString modelText() const { return model_.value_or(QString()); }

 Q_SIGNALS:
  void cwdChanged();
  void transcriptPathChanged();
  void contextChanged();
  void statusChanged();
  void toolDetailChanged();
  void activityChanged();
  void lastPromptChanged();
  void lastMessageChanged();
  void startedAtChanged();
  void updatedAtChanged();
  void turnStartedAtChanged();
  void activeSubagentsChanged();
  void pendingChanged();
  void modelChanged();
  // Emitted when needsUser() flips, after statusChanged or pendingChanged.
  void needsUserChanged();

 private:
  // Stores `value` and emits `changed` when it differs from `field`.
  template <typename T>
  bool assign(T& field, const T& value, void (AgentSession::*changed)());

  // Set once in the constructor.
  const QString id_;
  const AgentKind agent_;
  const QString sessionID_;

  QString cwd_;
  std::optional<QString> transcriptPath_;
  ProcessContext context_;
  AgentStatus status_;
  std::optional<QString> toolDetail_;
  std::optional<QString> activity_;
  std::optional<QString> lastPrompt_;
  std::optional<QString> lastMessage_;
  QDateTime startedAt_;
  QDateTime updatedAt_;
  std::optional<QDateTime> turnStartedAt_;
  int activeSubagents_ = 0;
  PendingList pending_;
  std::optional<QString> model_;
};
