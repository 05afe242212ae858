// The store's state: creation, the display order and selections, and the last-seen record.

#include "Agents/Sessions/AgentStore.h"

#include <QSettings>
#include <QTimer>
#include <algorithm>

#include "Agents/Hooks/HookInstaller.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "Platform/ProcessLiveness.h"
#include "Runtime/Clock.h"
#include "Preferences/Preferences.h"

namespace {

QString lastSeenKey(AgentKind agent) {
  return QStringLiteral("lastSeen.") + QString::fromUtf8(rawValue(agent));
}

}  // namespace

const QString AgentStore::kDeniedMessage = QStringLiteral("The user denied this from Tamberlyn.");
const QString AgentStore::kKeepPlanningMessage = QStringLiteral("The user wants to keep planning.");
const QString AgentStore::kDevinDeniedReason = QStringLiteral("Denied in Tamberlyn.");

AgentStore::AgentStore(Preferences& prefs, Clock& clock, QObject* parent)
    : QObject(parent),
      prefs_(prefs),
      clock_(clock),
      processIsGone_(&ProcessLiveness::isGone),
      codexStatusSource_(&HookInstaller::codexHookStatus) {
  // Taken as Codex's files say; whether Codex tracking is on is first weighed by the refresh.
  codexHookStatus_ = codexStatusSource_();

  const QSettings settings;
  for (AgentKind agent : kAllAgentKinds) {
    const QVariant value = settings.value(lastSeenKey(agent));
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid()) {
      lastSeen_[agent] = value.toDateTime();
    }
  }

  // The timers' actions run only while the store exists: the timers are its children.
  cleanupTimer_ = new QTimer(this);
  cleanupTimer_->setInterval(kCleanupIntervalMs);
  connect(cleanupTimer_, &QTimer::timeout, this, [this] {
    cleanup();
    refreshCodexApproval();
  });
  cleanupTimer_->start();

  reconcileTimer_ = new QTimer(this);
  reconcileTimer_->setInterval(kReconcileIntervalMs);
  connect(reconcileTimer_, &QTimer::timeout, this, &AgentStore::reconcileQuietSessions);
  reconcileTimer_->start();
}

AgentStore::AgentStore() : AgentStore(Preferences::shared(), Clock::system()) {}

AgentStore::~AgentStore() = default;

std::vector<AgentSession*> AgentStore::orderedSessions() const { return index_.ordered(); }

std::vector<AgentSession*> AgentStore::visibleSessions() const {
  std::vector<AgentSession*> visible = orderedSessions();
  std::erase_if(visible, [](const AgentSession* session) {
    return session->status().kind() == AgentStatus::Kind::ended;
  });
  return visible;
}

AgentSession* AgentStore::attentionSession() const { return index_.attention(); }

void AgentStore::setHasUnseenFinish(bool value) {
  if (hasUnseenFinish_ == value) return;
  hasUnseenFinish_ = value;
  Q_EMIT hasUnseenFinishChanged();
}

void AgentStore::noteSeen(AgentKind agent) {
  const QDateTime now = clock_.now();
  const auto previous = lastSeen_.find(agent);
  if (previous != lastSeen_.end() && previous->second.msecsTo(now) < 20'000) return;
  lastSeen_[agent] = now;
  QSettings().setValue(lastSeenKey(agent), now);
  Q_EMIT lastSeenChanged();
}

void AgentStore::emitSignal(AgentSignal signal, AgentSession* session) {
  if (onSignal_) onSignal_(signal, session);
}
