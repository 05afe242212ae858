// Keeping the session list true to what runs: the 30 s cleanup, the 10 s reconciliation of
// quiet sessions, and the user's dismissal of a session.

#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include "Agents/Sessions/AgentStore.h"
#include "Agents/Sessions/TranscriptReader.h"
#include "Runtime/Clock.h"
#include "Runtime/MainThread.h"
#include "Preferences/Preferences.h"

namespace {

constexpr qint64 kEndedGraceMs = 30'000;
constexpr qint64 kQuietMs = 15'000;

}  // namespace

void AgentStore::cleanup() {
  const QDateTime now = clock_.nowUtc();
  const double hideAfter = prefs_.hideFinishedAfter();
  removeSessions(
      [&](const AgentSession* session) { return shouldRemove(session, now, hideAfter); });
}

bool AgentStore::shouldRemove(const AgentSession* session, const QDateTime& now,
                              double hideAfter) const {
  // A waiting bridge is never left without its card.
  if (!session->pending().empty()) return false;
  const qint64 quietMs = session->updatedAt().msecsTo(now);
  switch (session->status().kind()) {
    case AgentStatus::Kind::ended:
      return quietMs > kEndedGraceMs;
    case AgentStatus::Kind::runningTool:
    case AgentStatus::Kind::thinking:
    case AgentStatus::Kind::compacting:
    case AgentStatus::Kind::needsAttention:
      return processIsGone(session);
    case AgentStatus::Kind::idle:
    case AgentStatus::Kind::done:
      if (processIsGone(session)) return true;
      return hideAfter > 0 && double(quietMs) > hideAfter * 1000.0;
  }
  return false;
}

bool AgentStore::processIsGone(const AgentSession* session) const {
  const auto pid = session->context().agentPID;
  return pid && processIsGone_ && processIsGone_(*pid);
}

void AgentStore::removeSessions(const std::function<bool(const AgentSession*)>& removed) {
  std::vector<AgentSession*> kept;
  kept.reserve(sessions_.size());
  for (AgentSession* session : sessions_) {
    if (removed(session)) {
      index_.remove(session);
      disconnect(session, nullptr, this, nullptr);
      // Deleted later: a caller further up the stack may still hold the pointer.
      session->deleteLater();
    } else {
      kept.push_back(session);
    }
  }
  sessions_ = std::move(kept);
  indexChanged();
  Q_EMIT sessionsRemoved();
  Q_EMIT sessionsChanged();
}

void AgentStore::dismiss(AgentSession* session) {
  if (!session) return;
  failPending(session);
  const QString id = session->id();
  removeSessions([&](const AgentSession* candidate) { return candidate->id() == id; });
}

void AgentStore::reconcileQuietSessions() {
  const QDateTime now = clock_.nowUtc();
  for (AgentSession* session : sessions_) {
    if (!session->isWorking() || !session->pending().empty() || !session->transcriptPath() ||
        session->updatedAt().msecsTo(now) <= kQuietMs) {
      continue;
    }
    QPointer<AgentStore> weakStore(this);
    QPointer<AgentSession> weakSession(session);
    const AgentKind agent = session->agent();
    const QString path = *session->transcriptPath();
    QThreadPool::globalInstance()->start([weakStore, weakSession, agent, path] {
      // isNull() is an atomic read, good enough to skip a read nobody wants; the real test
      // is made again on the main thread.
      if (weakSession.isNull()) return;
      if (!TranscriptReader::turnIsOver(agent, path)) return;
      std::optional<QString> message = TranscriptReader::lastAssistantMessage(agent, path);
      postToMain([weakStore, weakSession, message = std::move(message)] {
        if (weakStore && weakSession) weakStore->finishQuiet(weakSession, message);
      });
    });
  }
}

void AgentStore::finishQuiet(AgentSession* session, const std::optional<QString>& message) {
  // An event that arrived while the transcript was read wins; so does a removal.
  if (!index_.contains(session)) return;
  if (!session->isWorking() || !session->pending().empty() ||
      session->updatedAt().msecsTo(clock_.nowUtc()) <= kQuietMs) {
    return;
  }
  session->setStatus(AgentStatus::done());
  session->setToolDetail(std::nullopt);
  if (message) session->setLastMessage(message);
  emitSignal(AgentSignal::finished, session);
}
