/*
 * Serves the tab switcher's rows from three fields: whether the shelf is shown and the two stored
 * badge counts. The rows are not stored; tabs() builds them afresh on each call, and data() and
 * indexOf() both go through it, so a row number means the same tab in both. The setters change a
 * field and tell attached views just what changed.
 */
#include "Notch/IslandTabsModel.h"

#include <algorithm>

// The system orange of a dark appearance.
const QColor IslandTabsModel::kAccentBadgeFill = QColor::fromRgbF(1.0f, 0.624f, 0.039f, 1.0f);
const QColor IslandTabsModel::kAccentBadgeText = QColor(Qt::black);
// White at 16 % opacity, so the background shows through the circle.
const QColor IslandTabsModel::kNeutralBadgeFill = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.16f);
const QColor IslandTabsModel::kNeutralBadgeText = QColor(Qt::white);

IslandTabsModel::IslandTabsModel(QObject* parent) : QAbstractListModel(parent) {}

// A valid parent has no children because the list is flat. The count must match the length of
// tabs(), since data() relies on it for its bounds.
int IslandTabsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return shelfShown_ ? 3 : 2;
}

// The shelf has to stay last: setShelfShown() announces it as row 2.
std::vector<NotchTab> IslandTabsModel::tabs() const {
  std::vector<NotchTab> result = {NotchTab::home, NotchTab::agents};
  if (shelfShown_) result.push_back(NotchTab::shelf);
  return result;
}

int IslandTabsModel::indexOf(NotchTab tab) const {
  const auto shown = tabs();
  const auto found = std::find(shown.begin(), shown.end(), tab);
  return found == shown.end() ? -1 : int(found - shown.begin());
}

int IslandTabsModel::badge(NotchTab tab) const {
  switch (tab) {
    case NotchTab::home:
      return 0;
    case NotchTab::agents:
      return agentsBadge_;
    case NotchTab::shelf:
      return shelfBadge_;
  }
  return 0;
}

QString IslandTabsModel::symbol(NotchTab tab) {
  switch (tab) {
    case NotchTab::home:
      return QStringLiteral("house.fill");
    case NotchTab::agents:
      return QStringLiteral("terminal.fill");
    case NotchTab::shelf:
      return QStringLiteral("tray.full.fill");
  }
  return {};
}

QString IslandTabsModel::tooltip(NotchTab tab) {
  switch (tab) {
    case NotchTab::home:
      return QStringLiteral("Home");
    case NotchTab::agents:
      return QStringLiteral("Agents");
    case NotchTab::shelf:
      return QStringLiteral("Shelf");
  }
  return {};
}

QVariant IslandTabsModel::data(const QModelIndex& index, int role) const {
  // checkIndex() compares the row with rowCount(), so the unchecked subscript below stays in
  // range. A stale index to the hidden shelf gets an empty value.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const NotchTab tab = tabs()[size_t(index.row())];
  switch (role) {
    case NameRole:
    case Qt::DisplayRole:
      return QString::fromLatin1(rawValue(tab).data(), qsizetype(rawValue(tab).size()));
    case SymbolRole:
      return symbol(tab);
    case TooltipRole:
    case Qt::ToolTipRole:
      return tooltip(tab);
    case BadgeRole:
      return badge(tab);
    case BadgeFillRole:
      // Home takes the neutral colours too, but its count is 0, so no badge shows them.
      return tab == NotchTab::agents ? kAccentBadgeFill : kNeutralBadgeFill;
    case BadgeTextRole:
      return tab == NotchTab::agents ? kAccentBadgeText : kNeutralBadgeText;
    default:
      return {};
  }
}

QHash<int, QByteArray> IslandTabsModel::roleNames() const {
  return {{NameRole, "name"},   {SymbolRole, "symbol"},       {TooltipRole, "tooltip"},
          {BadgeRole, "badge"}, {BadgeFillRole, "badgeFill"}, {BadgeTextRole, "badgeText"}};
}

// The flag must change between the begin and end calls, because views expect the old row count
// before and the new one after. The early return avoids announcing a row that did not come or go.
// Badge counts are untouched, so the shelf returns with its count.
void IslandTabsModel::setShelfShown(bool shown) {
  if (shelfShown_ == shown) return;
  if (shown) {
    beginInsertRows({}, 2, 2);
    shelfShown_ = true;
    endInsertRows();
  } else {
    beginRemoveRows({}, 2, 2);
    shelfShown_ = false;
    endRemoveRows();
  }
}

void IslandTabsModel::setBadge(NotchTab tab, int count) {
  // Clamped before the comparison, so -3 over a stored 0 counts as no change and emits nothing.
  count = std::max(count, 0);
  int* stored = tab == NotchTab::agents  ? &agentsBadge_
                : tab == NotchTab::shelf ? &shelfBadge_
                                         : nullptr;
  if (!stored || *stored == count) return;
  *stored = count;
  // A hidden shelf has row -1: its count is stored silently and is read once the row is inserted
  // again.
  const int row = indexOf(tab);
  if (row >= 0) Q_EMIT dataChanged(index(row), index(row), {BadgeRole});
}
