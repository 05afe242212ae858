/*
 * Keeps a flat list of card objects matched to a session's pending decisions and presents it to
 * views. The constructor fills it through sync(), and later calls to sync() change only the rows
 * that differ, so that views keep their delegates for the rest. Each change to cards_ sits between
 * the matching begin and end calls of QAbstractListModel, which views rely on to keep their row
 * numbers right.
 */
#include "Agents/ViewModels/DecisionListModel.h"

#include <algorithm>

#include "Agents/Sessions/AgentSession.h"
#include "Agents/Sessions/PendingDecision.h"
#include "Agents/ViewModels/DecisionCardModel.h"
#include "Agents/ViewModels/QuestionCardModel.h"

DecisionListModel::DecisionListModel(AgentSession* session, DecisionActions* actions,
                                     QObject* parent)
    : QAbstractListModel(parent), session_(session), actions_(actions) {
  sync();
}

DecisionListModel::~DecisionListModel() = default;

int DecisionListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant DecisionListModel::data(const QModelIndex& index, int role) const {
  // Checks that the row is in range too, so it can index cards_ directly.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  DecisionCardModel* card = cards_[size_t(index.row())];
  switch (role) {
    case CardRole:
      return QVariant::fromValue(static_cast<QObject*>(card));
    case KindRole:
      return card->kind();
    case DecisionIDRole:
      return card->decisionID();
    default:
      return {};
  }
}

QHash<int, QByteArray> DecisionListModel::roleNames() const {
  return {{CardRole, "card"}, {KindRole, "kind"}, {DecisionIDRole, "decisionID"}};
}

// The cards get this model as parent, which owns them until sync() removes them or the model is
// destroyed.
DecisionCardModel* DecisionListModel::makeCard(const std::shared_ptr<PendingDecision>& decision) {
  switch (decision->kind().kind()) {
    case DecisionKind::Kind::permission:
      return new PermissionCardModel(decision, session_, actions_, this);
    case DecisionKind::Kind::question:
      return new QuestionCardModel(decision, session_, actions_, this);
    case DecisionKind::Kind::plan:
      return new PlanCardModel(decision, session_, actions_, this);
  }
  return nullptr;
}

// Works in two passes: drop the cards that left, then walk the target and fix one position at a
// time. With cards A, B, C and target C, B, D, A is removed, C moves from row 1 to row 0, B
// already fits, and D is inserted at row 2.
void DecisionListModel::sync() {
  const int before = count();
  // A local copy, so slots run by the row signals below can change the session's list without
  // disturbing the loops. With the session gone it stays empty and all cards are removed.
  std::vector<std::shared_ptr<PendingDecision>> target;
  if (session_) target = session_->pending();

  // Cards whose decision left go first, from the back so the rows stay put.
  for (int i = count() - 1; i >= 0; --i) {
    const QString id = cards_[size_t(i)]->decisionID();
    const bool kept = std::any_of(target.begin(), target.end(),
                                  [&](const auto& decision) { return decision->id() == id; });
    if (kept) continue;
    beginRemoveRows({}, i, i);
    DecisionCardModel* card = cards_[size_t(i)];
    cards_.erase(cards_.begin() + i);
    endRemoveRows();
    card->deleteLater();  // a view may still be tearing its delegate down
  }

  for (size_t i = 0; i < target.size(); ++i) {
    const QString& id = target[i]->id();
    if (i < cards_.size() && cards_[i]->decisionID() == id) continue;
    const auto found =
        std::find_if(cards_.begin() + qsizetype(i), cards_.end(),
                     [&](const DecisionCardModel* c) { return c->decisionID() == id; });
    if (found != cards_.end()) {
      const int from = int(found - cards_.begin());
      // The search starts at i and row i did not match, so from is greater than i. For such an
      // upward move the destination is the final row itself, with no adjustment by one.
      beginMoveRows({}, from, from, {}, int(i));
      DecisionCardModel* card = *found;
      cards_.erase(found);
      cards_.insert(cards_.begin() + qsizetype(i), card);
      endMoveRows();
      continue;
    }
    DecisionCardModel* card = makeCard(target[i]);
    if (!card) continue;
    beginInsertRows({}, int(i), int(i));
    cards_.insert(cards_.begin() + qsizetype(i), card);
    endInsertRows();
  }
  // Compares only the totals: going from A, B to B, C changes rows but leaves the count at 2, so
  // no countChanged is sent.
  if (count() != before) Q_EMIT countChanged();
}
