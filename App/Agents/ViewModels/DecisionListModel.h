#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QPointer>
#include <vector>

#include "Agents/ViewModels/DecisionActions.h"

class AgentSession;
class DecisionCardModel;

// The decision cards of one session, one per pending decision in the session's order. It
// follows the session's pending list by decision id: a card stays the same object (with its
// typed text and selections) for as long as its decision is pending; a removed card is
// deleted on a later turn of the event loop. Main thread only.
class DecisionListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the session list")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Roles {
    CardRole = Qt::UserRole + 1,  // the DecisionCardModel (or a kind of it)
    KindRole,                     // "permission", "question", "plan"
    DecisionIDRole,
  };
  Q_ENUM(Roles)

  DecisionListModel(AgentSession* session, DecisionActions* actions, QObject* parent = nullptr);
  ~DecisionListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return int(cards_.size()); }
  const std::vector<DecisionCardModel*>& cards() const { return cards_; }

  // Brings the cards in line with the session's pending list.
  void sync();

 Q_SIGNALS:
  void countChanged();

 private:
  DecisionCardModel* makeCard(const std::shared_ptr<class PendingDecision>& decision);

  QPointer<AgentSession> session_;
  QPointer<DecisionActions> actions_;
  std::vector<DecisionCardModel*> cards_;  // children of this model
};
