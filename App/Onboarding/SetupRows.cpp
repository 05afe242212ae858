/*
 * Holds the rows of one setup step as a Qt list model and turns them into what QML draws. Step
 * models pass complete sets of rows to setRows(), which compares them with the old ones by key and
 * then by value, so a view can keep its items when only contents change. data() converts on each
 * read: a status becomes a name or symbol, and buttons and instructions become lists of maps. The
 * strings in roleNames() and in those maps are the names QML binds to.
 */
#include "Onboarding/SetupRows.h"

#include <QVariantMap>

// Splitting at the marker puts text inside a pair at the odd positions: "a **b** c" gives "a ",
// "b" and " c", and part 1 becomes bold. "a **b" gives two parts, so part 1 is also the last one,
// has no closing marker and stays plain.
QString instructionRichText(const QString& text) {
  const QStringList parts = text.split(QStringLiteral("**"));
  QString html;
  for (int i = 0; i < parts.size(); ++i) {
    // Escaped before the bold tags are added, so those are the only markup in the result and a "<"
    // in the text shows as itself.
    const QString escaped = parts[i].toHtmlEscaped();
    const bool insidePair = i % 2 == 1 && i + 1 < parts.size();
    if (insidePair) {
      html += QStringLiteral("<b>") + escaped + QStringLiteral("</b>");
    } else {
      // The last part of an odd split follows an unpaired "**", which stays visible.
      if (i > 0 && i % 2 == 1) html += QStringLiteral("**");
      html += escaped;
    }
  }
  return html;
}

QString statusName(SetupRowData::Status status) {
  switch (status) {
    case SetupRowData::Status::done:
      return QStringLiteral("done");
    case SetupRowData::Status::attention:
      return QStringLiteral("attention");
    case SetupRowData::Status::pending:
      return QStringLiteral("pending");
    case SetupRowData::Status::unavailable:
      return QStringLiteral("unavailable");
  }
  // Every status returns above; this is for a value outside the enum.
  return {};
}

QString statusSymbol(SetupRowData::Status status) {
  switch (status) {
    case SetupRowData::Status::done:
      return QStringLiteral("checkmark.circle.fill");
    case SetupRowData::Status::attention:
      return QStringLiteral("exclamationmark.circle.fill");
    default:
      return {};
  }
}

SetupRowList::SetupRowList(QObject* parent) : QAbstractListModel(parent) {}

int SetupRowList::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SetupRowList::data(const QModelIndex& index, int role) const {
  // Guards the vector access below: an index that is invalid, out of range or from another model
  // gives an empty value.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const SetupRowData& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case KeyRole:
      return row.key;
    case Qt::DisplayRole:
    case TitleRole:
      return row.title;
    case StatusRole:
      return statusName(row.status);
    case StatusTextRole:
      return row.statusText;
    case StatusSymbolRole:
      return statusSymbol(row.status);
    case AgentRole:
      return row.agent;
    case SymbolRole:
      return row.symbol;
    case IconSizeRole:
      return row.iconSize;
    case IconInWindowRole:
      return row.iconInWindow;
    case IconColorRole:
      return row.iconColor;
    case ButtonsRole: {
      QVariantList buttons;
      for (const auto& button : row.buttons) {
        buttons << QVariantMap{{QStringLiteral("title"), button.title},
                               {QStringLiteral("action"), button.action}};
      }
      return buttons;
    }
    case InstructionsRole: {
      QVariantList items;
      // Numbers start at 1 again for each row. A step without a command gets an empty string, so
      // QML has only one case to test.
      int number = 1;
      for (const auto& item : row.instructions) {
        items << QVariantMap{{QStringLiteral("number"), number++},
                             {QStringLiteral("richText"), instructionRichText(item.text)},
                             {QStringLiteral("command"), item.command.value_or(QString())}};
      }
      return items;
    }
    case DetailTextRole:
      return row.detailText;
    case AppIconRole:
      return row.appIcon;
    default:
      return {};
  }
}

// Replaces the base class's names instead of adding to them, so a role that is missing here cannot
// be reached by name from QML.
QHash<int, QByteArray> SetupRowList::roleNames() const {
  return {{KeyRole, "key"},
          {TitleRole, "title"},
          {StatusRole, "status"},
          {StatusTextRole, "statusText"},
          {StatusSymbolRole, "statusSymbol"},
          {AgentRole, "agent"},
          {SymbolRole, "symbol"},
          {IconSizeRole, "iconSize"},
          {IconInWindowRole, "iconInWindow"},
          {IconColorRole, "iconColor"},
          {ButtonsRole, "buttons"},
          {InstructionsRole, "instructions"},
          {DetailTextRole, "detailText"},
          {AppIconRole, "appIcon"}};
}

void SetupRowList::setRows(std::vector<SetupRowData> rows) {
  bool sameKeys = rows.size() == rows_.size();
  // Stops at the first difference and does not run at all when the sizes differ, so rows_[i] stays
  // in range. The order counts too: the same keys in another order reset the list.
  for (size_t i = 0; sameKeys && i < rows.size(); ++i) sameKeys = rows[i].key == rows_[i].key;
  if (!sameKeys) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    // The defaulted comparison covers every field of the row, including any added later.
    if (rows[i] == rows_[i]) continue;
    rows_[i] = std::move(rows[i]);
    const QModelIndex changed = index(static_cast<int>(i));
    // Without a list of roles the signal means that all of them may have changed.
    Q_EMIT dataChanged(changed, changed);
  }
}

// The pointer leads into rows_, so it must not be kept past the next setRows().
const SetupRowData* SetupRowList::row(const QString& key) const {
  for (const auto& row : rows_) {
    if (row.key == key) return &row;
  }
  return nullptr;
}
