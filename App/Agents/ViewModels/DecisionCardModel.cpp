/*
 * Supplies the texts a decision card shows and passes its button presses on to the shared actions.
 * The texts are read from the decision's kind, and a card whose decision is of another kind gives
 * empty text. Answers go through beginAnswer(), which checks the session and the actions and sets
 * answered_; a sender dereferences both only after it has returned true. The setters compare first
 * and signal only on a real change.
 */
#include "Agents/ViewModels/DecisionCardModel.h"

#include "Agents/Sessions/AgentKindInfo.h"
#include "Agents/Sessions/AgentSession.h"
#include "Agents/Sessions/PendingDecision.h"
#include "Agents/ViewModels/DecisionActions.h"

DecisionCardModel::DecisionCardModel(std::shared_ptr<PendingDecision> decision,
                                     AgentSession* session, DecisionActions* actions,
                                     QObject* parent)
    : QObject(parent), decision_(std::move(decision)), session_(session), actions_(actions) {}

DecisionCardModel::~DecisionCardModel() = default;

QString DecisionCardModel::kind() const { return decision_->kind().kindName(); }

QString DecisionCardModel::decisionID() const { return decision_->id(); }

QString DecisionCardModel::agentTitle() const {
  return session_ ? AgentKindInfo::title(session_->agent()) : QString();
}

void DecisionCardModel::setTakesShortcuts(bool value) {
  if (takesShortcuts_ == value) return;
  takesShortcuts_ = value;
  Q_EMIT takesShortcutsChanged();
}

void DecisionCardModel::setShortcutsActive(bool value) {
  if (shortcutsActive_ == value) return;
  shortcutsActive_ = value;
  Q_EMIT shortcutsActiveChanged();
}

// answered_ is set before the signal and before the caller sends, so a second press that arrives
// from a slot or from inside the send is refused. When the session or the actions are gone the
// card stays unanswered and nothing is signalled.
bool DecisionCardModel::beginAnswer() {
  if (answered_ || !session_ || !actions_) return false;
  answered_ = true;
  Q_EMIT answeredChanged();
  return true;
}

void DecisionCardModel::terminal() {
  if (!beginAnswer()) return;
  actions_->handToTerminal(decision_, *session_);
}

void DecisionCardModel::requestKeyboard() {
  if (actions_) actions_->requestKeyboard();
}

// --- Permission ------------------------------------------------------------------------

QString PermissionCardModel::tool() const {
  const auto* permission = decision()->kind().permission();
  return permission ? permission->tool : QString();
}

QString PermissionCardModel::summary() const {
  const auto* permission = decision()->kind().permission();
  return permission ? permission->summary : QString();
}

QString PermissionCardModel::detail() const {
  const auto* permission = decision()->kind().permission();
  return permission ? permission->detail.value_or(QString()) : QString();
}

QString PermissionCardModel::cutNote() const {
  const auto* permission = decision()->kind().permission();
  return permission && permission->cut ? QStringLiteral("The rest is in the terminal.") : QString();
}

bool PermissionCardModel::showsAlwaysAllow() const {
  if (!session() || !decision()->hasAlwaysAllowSuggestion()) return false;
  // Only these agents' replies carry the suggestions; for the others "Always allow" would be
  // a plain allow under another name.
  return session()->agent() == AgentKind::claude || session()->agent() == AgentKind::opencode;
}

// Escaping keeps markup in a name visible as text: a tool called "<b>" is written as "&lt;b&gt;"
// and cannot open a tag. HexRgb gives "#rrggbb" without alpha, so a half-transparent red becomes
// "#ff0000".
QString PermissionCardModel::header(const QColor& toolColor) const {
  return agentTitle().toHtmlEscaped() + QStringLiteral(" wants to use <span style=\"color:") +
         toolColor.name(QColor::HexRgb) + QStringLiteral("; font-weight:600\">") +
         tool().toHtmlEscaped() + QStringLiteral("</span>");
}

void PermissionCardModel::allow() {
  if (beginAnswer()) actions()->allow(decision(), *session());
}

// The offer is checked before beginAnswer(), which uses up the card's one answer. In the other
// order a refused press would leave the card marked answered with no reply sent.
void PermissionCardModel::alwaysAllow() {
  if (!showsAlwaysAllow()) return;
  if (beginAnswer()) actions()->alwaysAllow(decision(), *session());
}

void PermissionCardModel::deny() {
  if (beginAnswer()) actions()->deny(decision(), *session());
}

// --- Plan ------------------------------------------------------------------------------

QString PlanCardModel::markdown() const {
  const auto* plan = decision()->kind().plan();
  return plan ? plan->markdown : QString();
}

QString PlanCardModel::cutNote() const {
  const auto* plan = decision()->kind().plan();
  return plan && plan->cut ? QStringLiteral("The rest of the plan is in the terminal.") : QString();
}

void PlanCardModel::setFeedback(const QString& feedback) {
  if (feedback_ == feedback) return;
  feedback_ = feedback;
  Q_EMIT feedbackChanged();
}

// Both values are stored before the one signal they share, so a reader never sees the new block
// with the old offset.
void PlanCardModel::setReadingPlace(int block, double offset) {
  if (block == readingBlock_ && offset == readingOffset_) return;
  readingBlock_ = block;
  readingOffset_ = offset;
  Q_EMIT readingPlaceChanged();
}

QString PlanCardModel::keepPlanningTitle() const {
  return showsFeedback_ ? QStringLiteral("Send feedback") : QStringLiteral("Keep planning");
}

// Takes two presses. With showsFeedback_ false, the first sets it to true and the title changes
// from "Keep planning" to "Send feedback"; the second sends feedback_, even when it is empty. The
// first press tests answered() rather than calling beginAnswer(), which would spend the answer on
// merely opening the field.
void PlanCardModel::keepPlanning() {
  if (!showsFeedback_) {
    // The first press only opens the field; the decision stays pending.
    if (answered()) return;
    showsFeedback_ = true;
    Q_EMIT showsFeedbackChanged();
    return;
  }
  if (beginAnswer()) actions()->keepPlanning(decision(), *session(), feedback_);
}

// Feedback already typed is not sent with an approval; only the auto-edit flag goes along, false
// here and true in approveWithEdits().
void PlanCardModel::approve() {
  if (beginAnswer()) actions()->approvePlan(decision(), *session(), false);
}

void PlanCardModel::approveWithEdits() {
  if (beginAnswer()) actions()->approvePlan(decision(), *session(), true);
}
