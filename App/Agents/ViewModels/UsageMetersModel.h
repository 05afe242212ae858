#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <vector>

#include "Shared/ZizoduProtocol.h"

class Clock;
class Preferences;
class UsageTracker;

// The usage meters at the foot of the agents tab: one block per agent that the tracker chooses
// for the island (at most two, honouring the user's choice) and that has meters. Each block
// has its title, a tooltip over all its meters and at most two rows; a row is a map with
//   "id", "label" (short), "hasText", "text", "level" (0…1), "tone" ("calm", "caution",
//   "critical"), "color", "percentText", "countdown".
//
// Follows the tracker and the preference live: a change updates the blocks in place
// (dataChanged of the roles that changed) or inserts, removes and moves them by agent.
// Countdowns are computed when the meters change and on refresh(). Main thread only; the
// tracker, the preferences and the clock must outlive it (the tracker is watched).
class UsageMetersModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the agents tab")
  // False when no chosen agent has meters: the view then takes no room at all.
  Q_PROPERTY(bool hasContent READ hasContent NOTIFY hasContentChanged)

 public:
  enum Roles {
    AgentRole = Qt::UserRole + 1,
    TitleRole,
    TooltipRole,
    RowsRole,
  };
  Q_ENUM(Roles)

  UsageMetersModel(UsageTracker* tracker, Preferences& prefs, const Clock& clock,
                   QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool hasContent() const { return !blocks_.empty(); }

  // Reads the tracker again (countdowns included).
  Q_INVOKABLE void refresh();

 Q_SIGNALS:
  void hasContentChanged();

 private:
  struct Block {
    AgentKind agent;
    QString title;
    QString tooltip;
    QVariantList rows;
  };
  std::vector<Block> compute() const;

  QPointer<UsageTracker> tracker_;
  Preferences& prefs_;
  const Clock& clock_;
  std::vector<Block> blocks_;
};
