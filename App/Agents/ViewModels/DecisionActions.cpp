/*
 * Turns a card's choice into a call on the agent store. The answering methods share one path:
 * return when the store is gone, hand the decision and the session to the store, then call done().
 * done() comes last because it reads the store's pending count, and an answered decision still
 * counted there would hold back the close. handToTerminal() ends in the jump hook instead.
 */
#include "Agents/ViewModels/DecisionActions.h"

#include "Agents/Jumper/TerminalJumper.h"
#include "Agents/Sessions/AgentSession.h"
#include "Agents/ViewModels/TextSelection.h"
#include "Runtime/Scheduler.h"

DecisionActions::DecisionActions(AgentStore* store, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      store_(store),
      scheduler_(scheduler),
      selection_(new TextSelection(this)),
      jump_([](AgentSession& session) { TerminalJumper::jump(session); }) {}

void DecisionActions::allow(const std::shared_ptr<PendingDecision>& decision,
                            AgentSession& session) {
  if (!store_) return;
  // The doubled braces make nlohmann::json build the object {"behavior": "allow"}; single braces
  // would give an array of two strings.
  store_->respond(decision, &session, nlohmann::json{{"behavior", "allow"}});
  done();
}

void DecisionActions::alwaysAllow(const std::shared_ptr<PendingDecision>& decision,
                                  AgentSession& session) {
  if (!store_) return;
  store_->allow(decision, &session, true);
  done();
}

void DecisionActions::deny(const std::shared_ptr<PendingDecision>& decision,
                           AgentSession& session) {
  if (!store_) return;
  store_->deny(decision, &session);
  done();
}

void DecisionActions::answer(const std::shared_ptr<PendingDecision>& decision,
                             AgentSession& session, const QMap<QString, QString>& answers) {
  if (!store_) return;
  store_->answer(decision, &session, answers);
  done();
}

void DecisionActions::approvePlan(const std::shared_ptr<PendingDecision>& decision,
                                  AgentSession& session, bool autoAcceptEdits) {
  if (!store_) return;
  store_->approvePlan(decision, &session, autoAcceptEdits);
  done();
}

void DecisionActions::keepPlanning(const std::shared_ptr<PendingDecision>& decision,
                                   AgentSession& session, const QString& feedback) {
  if (!store_) return;
  store_->keepPlanning(decision, &session, feedback);
  done();
}

void DecisionActions::handToTerminal(const std::shared_ptr<PendingDecision>& decision,
                                     AgentSession& session) {
  // Without a store the terminal is not brought forward either.
  if (!store_) return;
  store_->handToTerminal(decision, &session);
  jump(session);
}

// The delayed call holds its own copy of the hook and uses no member, so it does not depend on
// this object still existing when the delay ends. A hook set during the delay is not picked up.
void DecisionActions::done() {
  if (!store_) return;
  if (store_->index().pendingCount() != 0) return;
  // The count is taken now; the delayed close does not look again.
  scheduler_.after(kCloseDelaySeconds, [close = closeAutomaticallyOpened_] {
    if (close) close();
  });
}

void DecisionActions::jump(AgentSession& session) const {
  if (jump_) jump_(session);
}

void DecisionActions::requestKeyboard() const {
  if (requestKeyboard_) requestKeyboard_();
}
