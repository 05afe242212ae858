#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "Agents/Sessions/AgentStore.h"

class AgentSession;
class PendingDecision;
class Scheduler;
class TextSelection;

// What the decision cards do, shared by every card of one agents tab: the session store's
// answering operations, followed by the closing check, and the hand-over to the terminal.
//
// The closing check (done()) counts the pending decisions of every session in the store after
// an answer; when none is left it asks, 0.25 s later through the scheduler, for the islands
// that opened by themselves to close. The hooks are set by whoever places the tab; an unset
// hook does nothing. Main thread only; the store and the scheduler must outlive the object
// (the store is watched and may go first).
class DecisionActions : public QObject {
  Q_OBJECT

 public:
  using SessionHook = std::function<void(AgentSession&)>;
  using Hook = std::function<void()>;

  static constexpr double kCloseDelaySeconds = 0.25;

  DecisionActions(AgentStore* store, Scheduler& scheduler, QObject* parent = nullptr);

  AgentStore* store() const { return store_; }
  // The text selected in the cards, which the copy key and menu copy.
  TextSelection* selection() const { return selection_; }

  // Brings the session's terminal or app forward; TerminalJumper::jump by default.
  void setJump(SessionHook jump) { jump_ = std::move(jump); }
  // Closes the islands that opened by themselves (NotchManager::closeAutomaticallyOpened).
  void setCloseAutomaticallyOpened(Hook close) { closeAutomaticallyOpened_ = std::move(close); }
  // Makes the island's panel take the keyboard, for a card's text field.
  void setRequestKeyboard(Hook request) { requestKeyboard_ = std::move(request); }

  // Each answers through the store, then runs done().
  void allow(const std::shared_ptr<PendingDecision>& decision, AgentSession& session);
  void alwaysAllow(const std::shared_ptr<PendingDecision>& decision, AgentSession& session);
  void deny(const std::shared_ptr<PendingDecision>& decision, AgentSession& session);
  void answer(const std::shared_ptr<PendingDecision>& decision, AgentSession& session,
              const QMap<QString, QString>& answers);
  void approvePlan(const std::shared_ptr<PendingDecision>& decision, AgentSession& session,
                   bool autoAcceptEdits);
  void keepPlanning(const std::shared_ptr<PendingDecision>& decision, AgentSession& session,
                    const QString& feedback);

  // The "Terminal" button: the empty reply, the decision removed, the terminal brought
  // forward. No closing check: the island stays as it is.
  void handToTerminal(const std::shared_ptr<PendingDecision>& decision, AgentSession& session);

  // The closing check after an answer (see above).
  void done();
  void jump(AgentSession& session) const;
  void requestKeyboard() const;

 private:
  QPointer<AgentStore> store_;
  Scheduler& scheduler_;
  TextSelection* selection_;  // child
  SessionHook jump_;
  Hook closeAutomaticallyOpened_;
  Hook requestKeyboard_;
};
