#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "Agents/ViewModels/DecisionActions.h"
#include "Agents/ViewModels/TextSelection.h"

class AgentSession;
class PendingDecision;

// One decision card: the pending decision, its session and the tab's actions. The three kinds
// derive from it (PermissionCardModel, QuestionCardModel, PlanCardModel).
//
// A card answers at most once: after its first answer or hand-over to the terminal every
// further action does nothing, also while the decision is still on screen. Nothing happens
// when the session or the actions are gone. Main thread only.
class DecisionCardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the session list")
  // "permission", "question" or "plan".
  Q_PROPERTY(QString kind READ kind CONSTANT)
  Q_PROPERTY(QString decisionID READ decisionID CONSTANT)
  // The title of the session's agent ("Claude Code", …).
  Q_PROPERTY(QString agentTitle READ agentTitle CONSTANT)
  // This card takes the keyboard shortcuts of its kind and shows their hints. Among the cards
  // on screen only the first of each kind in display order does.
  Q_PROPERTY(bool takesShortcuts READ takesShortcuts NOTIFY takesShortcutsChanged)
  // The shortcuts of this card work now (their keys are taken while the pointer rests on the
  // open island): its hints show only then.
  Q_PROPERTY(bool shortcutsActive READ shortcutsActive NOTIFY shortcutsActiveChanged)
  Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)
  // The text selected in the tab's cards, which the card's selectable texts join; null
  // without actions.
  Q_PROPERTY(TextSelection* selection READ selection CONSTANT)

 public:
  DecisionCardModel(std::shared_ptr<PendingDecision> decision, AgentSession* session,
                    DecisionActions* actions, QObject* parent = nullptr);
  ~DecisionCardModel() override;

  QString kind() const;
  QString decisionID() const;
  QString agentTitle() const;
  bool takesShortcuts() const { return takesShortcuts_; }
  void setTakesShortcuts(bool value);
  bool shortcutsActive() const { return shortcutsActive_; }
  void setShortcutsActive(bool value);
  bool answered() const { return answered_; }
  TextSelection* selection() const { return actions_ ? actions_->selection() : nullptr; }

  const std::shared_ptr<PendingDecision>& decision() const { return decision_; }
  AgentSession* session() const { return session_; }

  // "Terminal": answers with no text, removes the decision and brings the terminal forward.
  Q_INVOKABLE void terminal();
  // Makes the island's panel take the keyboard so that a text field can be typed in.
  Q_INVOKABLE void requestKeyboard();

 Q_SIGNALS:
  void takesShortcutsChanged();
  void shortcutsActiveChanged();
  void answeredChanged();

 protected:
  // Marks the card answered and returns true when an answer may go out now.
  bool beginAnswer();
  DecisionActions* actions() const { return actions_; }

 private:
  const std::shared_ptr<PendingDecision> decision_;
  const QPointer<AgentSession> session_;
  const QPointer<DecisionActions> actions_;
  bool takesShortcuts_ = false;
  bool shortcutsActive_ = false;
  bool answered_ = false;
};

// The card of a tool permission: "Deny" (Ctrl+N), "Terminal", "Always allow" and "Allow"
// (Ctrl+Y). The summary shows at most 1,000 characters and the detail 4,000, each then
// ending in "…" (CardLimits), and the card says the rest is in the terminal; the answer is
// not affected.
class PermissionCardModel : public DecisionCardModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the session list")
  Q_PROPERTY(QString tool READ tool CONSTANT)
  Q_PROPERTY(QString summary READ summary CONSTANT)
  Q_PROPERTY(QString detail READ detail CONSTANT)
  // The detail box shows instead of the summary line.
  Q_PROPERTY(bool hasDetail READ hasDetail CONSTANT)
  Q_PROPERTY(bool showsAlwaysAllow READ showsAlwaysAllow CONSTANT)
  // Below a cut summary or detail: where the rest is; empty when nothing was cut.
  Q_PROPERTY(QString cutNote READ cutNote CONSTANT)

 public:
  using DecisionCardModel::DecisionCardModel;

  QString tool() const;
  QString summary() const;
  QString detail() const;
  QString cutNote() const;
  bool hasDetail() const { return !detail().isEmpty(); }
  // Offered only where the reply really carries the request's permission suggestions: for
  // Claude Code and OpenCode, when the request has at least one.
  bool showsAlwaysAllow() const;
  // The header as one rich text that wraps as a whole: "<agent> wants to use <tool>", the
  // tool name semibold in `toolColor`. Both names are escaped: they come from the agent.
  Q_INVOKABLE QString header(const QColor& toolColor) const;

  Q_INVOKABLE void allow();
  Q_INVOKABLE void alwaysAllow();
  Q_INVOKABLE void deny();
};

// The card of a plan approval: "Keep planning" (first shows the feedback field, then sends
// it as "Send feedback"), "Approve" and "Approve + auto-edit". A plan longer than a card
// holds (CardLimits) shows its start, and the card says the rest is in the terminal.
class PlanCardModel : public DecisionCardModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the session list")
  Q_PROPERTY(QString markdown READ markdown CONSTANT)
  // Below a cut plan: where the rest is; empty when the whole plan shows.
  Q_PROPERTY(QString cutNote READ cutNote CONSTANT)
  Q_PROPERTY(bool showsFeedback READ showsFeedback NOTIFY showsFeedbackChanged)
  Q_PROPERTY(QString feedback READ feedback WRITE setFeedback NOTIFY feedbackChanged)
  // "Keep planning" while the field is hidden, "Send feedback" once it shows.
  Q_PROPERTY(QString keepPlanningTitle READ keepPlanningTitle NOTIFY showsFeedbackChanged)
  // Where the plan is read: the block at the top of its box and how far into it the box is
  // scrolled, kept with the card, as its view is made anew whenever the list brings it back.
  Q_PROPERTY(int readingBlock READ readingBlock NOTIFY readingPlaceChanged)
  Q_PROPERTY(double readingOffset READ readingOffset NOTIFY readingPlaceChanged)

 public:
  using DecisionCardModel::DecisionCardModel;

  QString markdown() const;
  QString cutNote() const;
  bool showsFeedback() const { return showsFeedback_; }
  const QString& feedback() const { return feedback_; }
  void setFeedback(const QString& feedback);
  QString keepPlanningTitle() const;
  int readingBlock() const { return readingBlock_; }
  double readingOffset() const { return readingOffset_; }
  Q_INVOKABLE void setReadingPlace(int block, double offset);

  Q_INVOKABLE void keepPlanning();
  Q_INVOKABLE void approve();
  Q_INVOKABLE void approveWithEdits();

 Q_SIGNALS:
  void showsFeedbackChanged();
  void feedbackChanged();
  void readingPlaceChanged();

 private:
  bool showsFeedback_ = false;
  QString feedback_;
  int readingBlock_ = 0;
  double readingOffset_ = 0;
};
