#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <vector>

#include "Support/NotchTab.h"

// The tabs that the open island's tab switcher shows, in order: home, agents, and the shelf
// while it is switched on. Each row carries what a tab button draws: the tab's raw name, its
// symbol, its tooltip, the count on its badge (0: no badge) and the badge's colours.
//
// Rows are inserted and removed only when the shelf tab comes or goes; a new badge count
// changes the badge role of its row alone. Main thread only.
class IslandTabsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Owned by OpenIslandPresenter")

 public:
  enum Roles {
    NameRole = Qt::UserRole + 1,  // "home", "agents" or "shelf"
    SymbolRole,                   // symbol name, e.g. "house.fill"
    TooltipRole,                  // "Home", "Agents", "Shelf"
    BadgeRole,                    // int; 0 for no badge (the home tab never has one)
    BadgeFillRole,                // QColor of the badge's circle
    BadgeTextRole,                // QColor of the badge's digits
  };

  // Black digits on an orange circle (agents); white on the strong fill (shelf).
  static const QColor kAccentBadgeFill;
  static const QColor kAccentBadgeText;
  static const QColor kNeutralBadgeFill;
  static const QColor kNeutralBadgeText;

  explicit IslandTabsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The tabs shown, in order.
  std::vector<NotchTab> tabs() const;
  // The row of `tab`; -1 when it is not shown.
  int indexOf(NotchTab tab) const;
  // The count stored for `tab`, whether or not it is shown now.
  int badge(NotchTab tab) const;

  // Shows or hides the shelf tab (the last row).
  void setShelfShown(bool shown);
  // Stores the count for the agents or shelf tab; negative counts are taken as 0 and the
  // home tab keeps 0 whatever it is given.
  void setBadge(NotchTab tab, int count);

  static QString symbol(NotchTab tab);
  static QString tooltip(NotchTab tab);

 private:
  int agentsBadge_ = 0;
  int shelfBadge_ = 0;
  bool shelfShown_ = true;
};
