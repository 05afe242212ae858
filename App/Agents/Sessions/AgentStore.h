#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "Agents/Sessions/AgentQuestion.h"
#include "Agents/Sessions/AgentSession.h"
#include "Agents/Sessions/AgentSignal.h"
#include "Agents/Hooks/CodexHookStatus.h"
#include "Agents/Sessions/PendingDecision.h"
#include "Agents/Sessions/SessionIndex.h"
#include "Shared/ZizoduProtocol.h"

class Clock;
class Preferences;
class QTimer;
class ZizoduConnection;

// The application's single store of agent sessions. Hook events enter through handle(); two
// repeating timers tidy the list (cleanup every 30 s, reconciliation of quiet sessions every
// 10 s while a session works); the decision operations answer the bridges that wait for the user.
//
// Lives on the main thread and is used only there. It owns its sessions (QObject children);
// a removed session is deleted on a later turn of the event loop, so a pointer taken during
// a handler stays valid until that handler returns. Transcripts are read on the global thread
// pool, except the one read that a "Stop" without its last reply makes; every result comes
// back to the main thread, where its conditions are tested again before it is applied.
//
// Change notification: hasUnseenFinish, codexHookStatus and lastSeen notify only when the
// value changes; sessionsChanged is emitted on every change of the session list (an append,
// a removal pass, a dismissal), also when a pass removed nothing. sessionAdded (before
// sessionsChanged) and sessionsRemoved tell which: a reader that follows sessions one by one
// takes the new one without looking at the others. summaryChanged is emitted on the turn of the
// event loop after the index's summary (SessionIndex::Summary) changed, once however many events
// changed it in that turn: readers that show the sessions as a whole follow it instead of every
// session's signals, and a burst of a thousand agents asking at once redraws them once.
class AgentStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasUnseenFinish READ hasUnseenFinish WRITE setHasUnseenFinish NOTIFY
                 hasUnseenFinishChanged)
  // "ready", "needsApproval" or "disabled".
  Q_PROPERTY(QString codexHookStatus READ codexHookStatusName NOTIFY codexHookStatusChanged)

 public:
  using SignalHandler = std::function<void(AgentSignal, AgentSession*)>;
  // True when the process with this id is known to be gone. The default sends signal 0 and
  // answers true only for ESRCH; tests put a fake in its place.
  using ProcessGoneTest = std::function<bool(qint32 pid)>;
  // Where the Codex hook trust comes from; HookInstaller::codexHookStatus() by default.
  using CodexStatusSource = std::function<CodexHookStatus()>;

  // The reason sent when the permission card's Deny is pressed, and the ones used when a
  // plan is sent back without feedback and when Devin gets a deny without a message.
  static const QString kDeniedMessage;        // "The user denied this from Tamberlyn."
  static const QString kKeepPlanningMessage;  // "The user wants to keep planning."
  static const QString kDevinDeniedReason;    // "Denied in Tamberlyn."

  static constexpr int kCleanupIntervalMs = 30'000;
  static constexpr int kReconcileIntervalMs = 10'000;
  // How long after a request its agent's "last seen" time is written to the settings file:
  // never while the request is handled.
  static constexpr int kLastSeenWriteDelayMs = 3'000;

  // Reads the last-seen times, takes the Codex hook status and starts both timers. `prefs`
  // and `clock` must outlive the store. Main thread.
  explicit AgentStore(Preferences& prefs, Clock& clock, QObject* parent = nullptr);
  AgentStore();  // Preferences::shared() and Clock::system()
  ~AgentStore() override;
  AgentStore(const AgentStore&) = delete;
  AgentStore& operator=(const AgentStore&) = delete;

  // --- State and queries --------------------------------------------------------------

  // Every session, in order of creation.
  const std::vector<AgentSession*>& sessions() const { return sessions_; }
  // The sessions in the orders readers ask for, kept up to date with each session's change
  // (the store's own connections run before any reader's).
  const SessionIndex& index() const { return index_; }
  // The sessions in display order: those that need the user first, then working ones, then
  // the most recently updated; ties keep creation order.
  std::vector<AgentSession*> orderedSessions() const;
  // orderedSessions() without the ended ones.
  std::vector<AgentSession*> visibleSessions() const;
  // The first of orderedSessions() with a pending decision or status needsAttention; null
  // when there is none.
  AgentSession* attentionSession() const;

  CodexHookStatus codexHookStatus() const { return codexHookStatus_; }
  QString codexHookStatusName() const { return rawValue(codexHookStatus_); }

  // Set by the application model when a session finishes and cleared by the agents tab; the
  // store never sets it itself.
  bool hasUnseenFinish() const { return hasUnseenFinish_; }
  void setHasUnseenFinish(bool value);

  // When each agent last sent a request; kept across launches under "lastSeen.<agent>",
  // written kLastSeenWriteDelayMs after the request and when the store is destroyed.
  const std::map<AgentKind, QDateTime>& lastSeen() const { return lastSeen_; }

  // Called synchronously on the main thread with session starts, prompts, needs for
  // attention, finishes and ends. Set before the first request reaches the store.
  void setOnSignal(SignalHandler handler) { onSignal_ = std::move(handler); }

  // False where nobody can answer a decision (a start without a display): permission requests,
  // questions and plans are then handed back to the agent's terminal at once, as when
  // approving from the island is off. True until set.
  void setCanHoldDecisions(bool value) { canHoldDecisions_ = value; }

  // --- Event handling -----------------------------------------------------------------

  // Takes one bridge request (any event but "StatusLine"): notes the agent as seen, finds or
  // makes its session, applies the event and answers the connection with the empty reply,
  // or, for a "PermissionRequest", answers it or keeps it as a pending decision. Only a
  // request whose bridge waits (expectsReply) is kept. Main thread.
  void handle(std::shared_ptr<ZizoduConnection> connection);
  // The same with the request's payload already read (HookPayload::read). The connection's
  // own copy of the payload text is freed: a decision keeps its connection while it waits.
  void handle(std::shared_ptr<ZizoduConnection> connection, const nlohmann::json& payload);

  // --- Pending decisions and replies --------------------------------------------------

  // The questions of an "AskUserQuestion" input, in order; malformed entries are skipped.
  static QList<AgentQuestion> parseQuestions(const nlohmann::json& input);

  // Allow (always false) or Always allow (always true). Always allow carries the request's
  // permission suggestions for Claude Code and OpenCode; otherwise it is a plain allow.
  void allow(std::shared_ptr<PendingDecision> decision, AgentSession* session, bool always);
  // Deny with kDeniedMessage.
  void deny(std::shared_ptr<PendingDecision> decision, AgentSession* session);
  // Answers a question decision; `answers` maps each question text to its answer text.
  void answer(std::shared_ptr<PendingDecision> decision, AgentSession* session,
              const QMap<QString, QString>& answers);
  // Approves a plan, with automatic edits for the session when `autoAcceptEdits`.
  void approvePlan(std::shared_ptr<PendingDecision> decision, AgentSession* session,
                   bool autoAcceptEdits);
  // Sends a plan back with the user's feedback (trimmed), or kKeepPlanningMessage when empty.
  void keepPlanning(std::shared_ptr<PendingDecision> decision, AgentSession* session,
                    const QString& feedback);
  // Writes the agent's reply for the agent-neutral decision object ("behavior", "message",
  // "updatedPermissions", "updatedInput"), removes the decision, and makes the session
  // thinking when no decision is left.
  void respond(std::shared_ptr<PendingDecision> decision, AgentSession* session,
               const nlohmann::json& decisionObject);
  // Removes the decision (by id) from the session without replying; a needsAttention session
  // with nothing left pending becomes thinking.
  void remove(std::shared_ptr<PendingDecision> decision, AgentSession* session);
  // The card's Terminal button: the empty reply, then remove(). Bringing the terminal to the
  // front is the caller's part.
  void handToTerminal(std::shared_ptr<PendingDecision> decision, AgentSession* session);

  // The reply text that respond() sends for `agent`; nothing when it cannot be written.
  static std::optional<std::string> replyText(AgentKind agent, const nlohmann::json& decision);
  // The index of the first pending payload that a later post-tool event for `tool` with
  // `input` shows to be answered in the agent itself; nothing when none matches.
  static std::optional<size_t> answeredElsewhere(const std::vector<nlohmann::json>& payloads,
                                                 const QString& tool,
                                                 const std::optional<nlohmann::json>& input);

  // --- Cleanup, reconciliation and dismissal ------------------------------------------

  // Withdraws the session's decisions with the empty reply and removes it. No signal.
  void dismiss(AgentSession* session);
  // The 30 s pass: removes ended sessions after 30 s, sessions whose agent process is gone,
  // and idle or done sessions quiet for longer than hideFinishedAfter. Never one with a
  // pending decision. The timer calls refreshCodexApproval() after it.
  void cleanup();
  // The 10 s pass, repeated while a session works (isReconciling): asks the transcripts of working sessions quiet for more than 15 s whether
  // their turn is over, and finishes those whose turn is (on a later turn of the event loop).
  void reconcileQuietSessions();
  bool isReconciling() const;

  // --- Codex hook notice --------------------------------------------------------------

  // Reads Codex's hook trust again (ready while Codex tracking is off).
  void refreshCodexApproval();

  // --- Seams for tests ----------------------------------------------------------------

  void setProcessGoneTest(ProcessGoneTest test) { processIsGone_ = std::move(test); }
  void setCodexStatusSource(CodexStatusSource source) { codexStatusSource_ = std::move(source); }

 Q_SIGNALS:
  void sessionsChanged();
  void sessionAdded(AgentSession* session);
  // A removal pass or a dismissal ran (also when it removed nothing).
  void sessionsRemoved();
  void summaryChanged();
  void codexHookStatusChanged();
  void hasUnseenFinishChanged();
  void lastSeenChanged();

 private:
  // Event handling.
  void noteSeen(AgentKind agent);
  void writeLastSeen();
  AgentSession* session(AgentKind agent, const QString& id, const nlohmann::json& payload,
                        const ProcessContext& context);
  void startPromptRead(AgentSession* session, const QString& path);
  void applyEvent(const std::string& event, const nlohmann::json& payload, AgentSession* session);
  void handleNotification(const nlohmann::json& payload, AgentSession* session);
  void handlePostTool(const nlohmann::json& payload, AgentSession* session);
  void handleStop(const nlohmann::json& payload, AgentSession* session);
  void emitSignal(AgentSignal signal, AgentSession* session);

  // Decisions.
  void handlePermissionRequest(const std::shared_ptr<ZizoduConnection>& connection,
                               const nlohmann::json& payload, AgentSession* session);
  void failPending(AgentSession* session);

  // Cleanup.
  bool shouldRemove(const AgentSession* session, const QDateTime& now, double hideAfter) const;
  bool processIsGone(const AgentSession* session) const;
  void removeSessions(const std::function<bool(const AgentSession*)>& removed);
  void finishQuiet(AgentSession* session, const std::optional<QString>& message);
  // Runs the 10 s pass while a session works and stops it when none does.
  void followWorkingSessions();
  // After any change of the index: follows the working sessions, and looks at the summary on
  // the next turn of the event loop.
  void indexChanged();
  // Emits summaryChanged when the summary differs from the one last told.
  void publishSummary();

  // Codex notice.
  void setCodexHookStatus(CodexHookStatus status);
  void noteCodexRequest();

  // Set once in the constructor.
  Preferences& prefs_;
  bool canHoldDecisions_ = true;
  Clock& clock_;
  QTimer* cleanupTimer_ = nullptr;
  QTimer* reconcileTimer_ = nullptr;
  QTimer* lastSeenWriteTimer_ = nullptr;

  // Main thread only.
  std::vector<AgentSession*> sessions_;
  SessionIndex index_;
  SessionIndex::Summary summary_;  // as last told by summaryChanged
  bool summaryPosted_ = false;     // publishSummary() waits for the next turn
  CodexHookStatus codexHookStatus_ = CodexHookStatus::ready;
  bool hasUnseenFinish_ = false;
  SignalHandler onSignal_;
  std::map<AgentKind, QDateTime> lastSeen_;
  std::map<AgentKind, QDateTime> lastSeenUtc_;  // the same moments in UTC, for the checks
  std::set<AgentKind> unwrittenSeen_;
  ProcessGoneTest processIsGone_;
  CodexStatusSource codexStatusSource_;
};
