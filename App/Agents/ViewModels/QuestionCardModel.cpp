/*
 * Keeps what the user has chosen and typed on a card of questions and turns it into answers.
 * toggle() and setOtherText() write to two maps keyed by question text, then emit stateChanged().
 * The lists for the view, isComplete() and answer() are worked out from those maps on each call,
 * so there is no second copy to keep in step. submit() gathers answer() for each question and
 * passes the result to the decision's actions; toggle() calls it when a single click settles the
 * card.
 */
#include "Agents/ViewModels/QuestionCardModel.h"

#include <QVariantMap>

#include "Agents/Sessions/Graphemes.h"
#include "Agents/Sessions/PendingDecision.h"
#include "Agents/ViewModels/DecisionActions.h"

const QList<AgentQuestion>& QuestionCardModel::questions() const {
  // An empty list that outlives the call, so that a reference can be returned even when the
  // decision holds no questions.
  static const QList<AgentQuestion> kNone;
  const auto* question = decision()->kind().question();
  return question ? question->questions : kNone;
}

const AgentQuestion* QuestionCardModel::question(int index) const {
  const auto& all = questions();
  // Points into the list that questions() returns; null for an index out of range, which each
  // caller tests before use.
  return index >= 0 && index < all.size() ? &all[index] : nullptr;
}

namespace {

// The card shows two lines of a description; an agent may send megabytes.
QString shownDescription(const AgentQuestion::Option& option) {
  if (auto cut = Graphemes::cutAfter(option.description, 500)) return *cut + QChar(0x2026);
  return option.description;
}

}  // namespace

QVariantList QuestionCardModel::questionList() const {
  QVariantList result;
  for (const AgentQuestion& q : questions()) {
    QVariantList options;
    for (const AgentQuestion::Option& option : q.options) {
      // The label stays whole: it is what the answer sends back.
      options.append(QVariantMap{{QStringLiteral("label"), option.label},
                                 {QStringLiteral("description"), shownDescription(option)}});
    }
    result.append(QVariantMap{{QStringLiteral("question"), q.question},
                              {QStringLiteral("header"), q.header.toUpper()},
                              {QStringLiteral("multiSelect"), q.multiSelect},
                              {QStringLiteral("options"), options}});
  }
  return result;
}

QVariantList QuestionCardModel::selectedList() const {
  QVariantList result;
  for (const AgentQuestion& q : questions()) {
    QStringList labels;
    const QSet<QString> chosen = selections_.value(q.question);
    for (const AgentQuestion::Option& option : q.options) {
      if (chosen.contains(option.label)) labels.append(option.label);
    }
    // Appended even when empty, so that entry i belongs to question i.
    result.append(labels);
  }
  return result;
}

QStringList QuestionCardModel::otherTexts() const {
  QStringList result;
  for (const AgentQuestion& q : questions()) result.append(otherText_.value(q.question));
  return result;
}

bool QuestionCardModel::isSelected(int index, const QString& label) const {
  const AgentQuestion* q = question(index);
  return q && selections_.value(q->question).contains(label);
}

std::optional<QString> QuestionCardModel::answer(int index) const {
  const AgentQuestion* q = question(index);
  if (!q) return std::nullopt;
  // White space alone counts as no text. With options A, B and C, a click on C, then on A, and "
  // later " typed, the result is "A, C, later".
  const QString typed = otherText_.value(q->question).trimmed();
  const QSet<QString> chosen = selections_.value(q->question);
  QStringList parts;
  for (const AgentQuestion::Option& option : q->options) {
    if (chosen.contains(option.label)) parts.append(option.label);
  }
  if (typed.isEmpty() && parts.isEmpty()) return std::nullopt;
  if (!typed.isEmpty()) parts.append(typed);
  return parts.join(QStringLiteral(", "));
}

bool QuestionCardModel::isComplete() const {
  for (int i = 0; i < questions().size(); ++i) {
    if (!answer(i)) return false;
  }
  return true;
}

void QuestionCardModel::toggle(int index, const QString& label) {
  const AgentQuestion* q = question(index);
  if (!q || answered()) return;
  QSet<QString> chosen = selections_.value(q->question);
  if (!q->multiSelect) {
    // A click on the chosen option takes the choice back; a click on another one replaces it.
    chosen = chosen.contains(label) ? QSet<QString>{} : QSet<QString>{label};
    // Choosing an option replaces the typed answer of a single-choice question.
    otherText_.insert(q->question, QString());
  } else if (chosen.contains(label)) {
    chosen.remove(label);
  } else {
    chosen.insert(label);
  }
  // Stored before submit() can run below, since answer() reads the choice back from this map.
  selections_.insert(q->question, chosen);
  Q_EMIT stateChanged();
  // The set is empty after a click that took the choice back, and such a click sends nothing.
  if (questions().size() == 1 && !q->multiSelect && !chosen.isEmpty()) submit();
}

void QuestionCardModel::setOtherText(int index, const QString& text) {
  const AgentQuestion* q = question(index);
  // Unchanged text emits nothing, so a field that writes back the value it was just given does not
  // start another round of updates.
  if (!q || otherText_.value(q->question) == text) return;
  otherText_.insert(q->question, text);
  Q_EMIT stateChanged();
}

QString QuestionCardModel::otherText(int index) const {
  const AgentQuestion* q = question(index);
  return q ? otherText_.value(q->question) : QString();
}

void QuestionCardModel::submit() {
  QMap<QString, QString> answers;
  for (int i = 0; i < questions().size(); ++i) {
    const auto text = answer(i);
    // One question without an answer ends the call before beginAnswer(), so submitting an
    // incomplete card changes nothing.
    if (!text) return;
    answers.insert(questions()[i].question, *text);
  }
  if (beginAnswer()) actions()->answer(decision(), *session(), answers);
}
