// The store's state: creation, the display order and selections, and the last-seen record.

#include "Agents/Sessions/AgentStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <algorithm>

#include "Agents/Hooks/HookInstaller.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "Platform/ProcessLiveness.h"
#include "Runtime/Clock.h"
#include "Preferences/Preferences.h"
#include "Preferences/SettingsWriter.h"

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
  // Started by the first working session (followWorkingSessions).

  lastSeenWriteTimer_ = new QTimer(this);
  lastSeenWriteTimer_->setSingleShot(true);
  lastSeenWriteTimer_->setInterval(kLastSeenWriteDelayMs);
  connect(lastSeenWriteTimer_, &QTimer::timeout, this, &AgentStore::writeLastSeen);
  // The store lives until the process ends: what it noted in the last seconds is written at
  // quit, before the settings writer's own last write is awaited.
  if (auto* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
      writeLastSeen();
      SettingsWriter::shared().flush();
    });
  }
}

bool AgentStore::isReconciling() const { return reconcileTimer_->isActive(); }

void AgentStore::followWorkingSessions() {
  // The quiet-session pass has work only while a session works; idle, it would wake the
  // process every 10 s for nothing.
  const bool wanted = index_.workingCount() > 0;
  if (wanted == reconcileTimer_->isActive()) return;
  if (wanted) {
    reconcileTimer_->start();
  } else {
    reconcileTimer_->stop();
  }
}

void AgentStore::indexChanged() {
  followWorkingSessions();
  if (summaryPosted_) return;
  summaryPosted_ = true;
  QMetaObject::invokeMethod(this, &AgentStore::publishSummary, Qt::QueuedConnection);
}

void AgentStore::publishSummary() {
  summaryPosted_ = false;
  SessionIndex::Summary next = index_.summary();
  if (next == summary_) return;
  summary_ = std::move(next);
  Q_EMIT summaryChanged();
}

AgentStore::AgentStore() : AgentStore(Preferences::shared(), Clock::system()) {}

AgentStore::~AgentStore() {
  writeLastSeen();
  SettingsWriter::shared().flush();
}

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
  // Checked against UTC on every event: comparing local times reads the time zone each time.
  const QDateTime now = clock_.nowUtc();
  const auto previous = lastSeenUtc_.find(agent);
  if (previous != lastSeenUtc_.end() && previous->second.msecsTo(now) < 20'000) return;
  lastSeenUtc_[agent] = now;
  lastSeen_[agent] = clock_.now();
  // Writing the settings file takes milliseconds the request's answer and the island's
  // opening should not wait for.
  unwrittenSeen_.insert(agent);
  if (!lastSeenWriteTimer_->isActive()) lastSeenWriteTimer_->start();
  Q_EMIT lastSeenChanged();
}

void AgentStore::writeLastSeen() {
  if (unwrittenSeen_.empty()) return;
  // Written off the main thread: the settings file may be large.
  for (AgentKind agent : unwrittenSeen_) {
    SettingsWriter::shared().setValue(lastSeenKey(agent), lastSeen_[agent]);
  }
  unwrittenSeen_.clear();
}

void AgentStore::emitSignal(AgentSignal signal, AgentSession* session) {
  if (onSignal_) onSignal_(signal, session);
}
