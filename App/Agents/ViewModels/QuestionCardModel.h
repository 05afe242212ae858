#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "Agents/Sessions/AgentQuestion.h"
#include "Agents/ViewModels/DecisionCardModel.h"

// The card of an agent's questions: per question its options and an "Other…" text, and
// "Terminal" and "Submit" (Ctrl+Return). Selections and texts are keyed by the question's
// text, so two questions with one text share them, as their answers do.
//
// A card with exactly one single-choice question answers as soon as an option is chosen.
// Submitting sends, per question, the chosen labels in the options' order and then the
// trimmed "Other…" text, joined with ", "; nothing is sent while a question has no answer.
class QuestionCardModel : public DecisionCardModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the session list")
  // One map per question: "question", "header" (upper case, "" for none), "multiSelect",
  // "options" (maps with "label" and "description").
  Q_PROPERTY(QVariantList questions READ questionList CONSTANT)
  // Per question, the list of its selected labels.
  Q_PROPERTY(QVariantList selected READ selectedList NOTIFY stateChanged)
  // Per question, its "Other…" text.
  Q_PROPERTY(QStringList otherTexts READ otherTexts NOTIFY stateChanged)
  Q_PROPERTY(bool isComplete READ isComplete NOTIFY stateChanged)

 public:
  using DecisionCardModel::DecisionCardModel;

  const QList<AgentQuestion>& questions() const;
  QVariantList questionList() const;
  QVariantList selectedList() const;
  QStringList otherTexts() const;
  bool isSelected(int index, const QString& label) const;

  // The answer text of question `index`; nothing while it has none.
  std::optional<QString> answer(int index) const;
  bool isComplete() const;

  // A click on option `label` of question `index` (see the class comment).
  Q_INVOKABLE void toggle(int index, const QString& label);
  Q_INVOKABLE void setOtherText(int index, const QString& text);
  Q_INVOKABLE QString otherText(int index) const;
  Q_INVOKABLE void submit();

 Q_SIGNALS:
  void stateChanged();

 private:
  const AgentQuestion* question(int index) const;

  QMap<QString, QSet<QString>> selections_;
  QMap<QString, QString> otherText_;
};
