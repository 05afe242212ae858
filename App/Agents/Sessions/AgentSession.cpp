/*
 * Keeps one session's fields and tells observers about changes. Most setters go through assign(),
 * which compares, stores and then emits, so a slot that reads the property back already sees the
 * new value. needsUser() is computed from both the status and the pending list, so setStatus() and
 * setPending() each compare its answer before and after storing.
 */
#include "Agents/Sessions/AgentSession.h"

#include "Agents/Sessions/AgentKindInfo.h"
#include "Agents/Sessions/ToolSummaries.h"

// Members initialise in declaration order: id_ reads sessionID before it is moved into sessionID_,
// and startedAt_ copies now before updatedAt_ takes it. Reordering those declarations would read
// moved-from values.
AgentSession::AgentSession(AgentKind agent, QString sessionID, QString cwd, ProcessContext context,
                           QDateTime now, QObject* parent)
    : QObject(parent),
      id_(makeID(agent, sessionID)),
      agent_(agent),
      sessionID_(std::move(sessionID)),
      cwd_(std::move(cwd)),
      context_(std::move(context)),
      startedAt_(now),
      updatedAt_(std::move(now)) {}

QString AgentSession::makeID(AgentKind agent, const QString& sessionID) {
  return AgentKindInfo::rawName(agent) + QLatin1Char(':') + sessionID;
}

QString AgentSession::agentRaw() const { return AgentKindInfo::rawName(agent_); }
QString AgentSession::agentTitle() const { return AgentKindInfo::title(agent_); }

// The result tells the caller whether the field changed, which setStatus() needs before it looks
// at needsUser() again.
template <typename T>
bool AgentSession::assign(T& field, const T& value, void (AgentSession::*changed)()) {
  if (field == value) return false;
  field = value;
  Q_EMIT(this->*changed)();
  return true;
}

void AgentSession::setCwd(const QString& cwd) { assign(cwd_, cwd, &AgentSession::cwdChanged); }

void AgentSession::setTranscriptPath(const std::optional<QString>& path) {
  assign(transcriptPath_, path, &AgentSession::transcriptPathChanged);
}

void AgentSession::setContext(const ProcessContext& context) {
  assign(context_, context, &AgentSession::contextChanged);
}

void AgentSession::setStatus(const AgentStatus& status) {
  // Taken before the store, as the old answer is lost afterwards. Going from thinking to
  // needsAttention with nothing pending flips it; with a decision pending it stays true and only
  // statusChanged goes out.
  const bool neededUser = needsUser();
  if (assign(status_, status, &AgentSession::statusChanged) && needsUser() != neededUser) {
    Q_EMIT needsUserChanged();
  }
}

void AgentSession::setToolDetail(const std::optional<QString>& detail) {
  assign(toolDetail_, detail, &AgentSession::toolDetailChanged);
}

void AgentSession::setActivity(const std::optional<QString>& activity) {
  assign(activity_, activity, &AgentSession::activityChanged);
}

void AgentSession::setLastPrompt(const std::optional<QString>& prompt) {
  assign(lastPrompt_, prompt, &AgentSession::lastPromptChanged);
}

void AgentSession::setLastMessage(const std::optional<QString>& message) {
  assign(lastMessage_, message, &AgentSession::lastMessageChanged);
}

void AgentSession::setStartedAt(const QDateTime& time) {
  assign(startedAt_, time, &AgentSession::startedAtChanged);
}

void AgentSession::setUpdatedAt(const QDateTime& time) {
  assign(updatedAt_, time, &AgentSession::updatedAtChanged);
}

void AgentSession::setTurnStartedAt(const std::optional<QDateTime>& time) {
  assign(turnStartedAt_, time, &AgentSession::turnStartedAtChanged);
}

void AgentSession::setActiveSubagents(int count) {
  // Clamped before the comparison, so -1 on a count of 0 emits nothing.
  assign(activeSubagents_, std::max(0, count), &AgentSession::activeSubagentsChanged);
}

void AgentSession::setPending(PendingList pending) {
  const bool neededUser = needsUser();
  pending_ = std::move(pending);
  Q_EMIT pendingChanged();
  // Shrinking from two decisions to one emits pendingChanged alone.
  if (needsUser() != neededUser) Q_EMIT needsUserChanged();
}

void AgentSession::setModel(const std::optional<QString>& model) {
  assign(model_, model, &AgentSession::modelChanged);
}

QString AgentSession::projectName() const {
  const QString name = ToolSummaries::lastPathComponent(cwd_);
  return name.isEmpty() ? QStringLiteral("~") : name;
}

// Emptying the list is not enough while the status remains needsAttention.
bool AgentSession::needsUser() const {
  return !pending_.empty() || status_.kind() == AgentStatus::Kind::needsAttention;
}
