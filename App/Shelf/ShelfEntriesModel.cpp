/*
 * Presents the store's entries as list rows, kept in a copy of its own. When the store reports a
 * change, follow() compares that copy with the new list and turns the difference into row
 * removals, insertions and updates, or a reset when entries were reordered. data() computes texts
 * on request; sizes of large stacks are summed on a pool thread, cached by entry id in sizeSums_
 * and announced through dataChanged. The copy and the cache are touched only on the main thread.
 */
#include "Shelf/ShelfEntriesModel.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include "Runtime/MainThread.h"
#include "Shelf/ShelfStore.h"

namespace {

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// Up to this many files, a stack's size is read at once; a larger one is added up off the
// main thread.
constexpr qsizetype kSizeAtOnce = 64;
// The paths a tool tip lists at most.
constexpr qsizetype kToolTipPaths = 20;

}  // namespace

ShelfEntriesModel::ShelfEntriesModel(ShelfStore& store, QObject* parent)
    : QAbstractListModel(parent), store_(store), entries_(store.entries()) {
  connect(&store_, &ShelfStore::itemsChanged, this, &ShelfEntriesModel::follow);
  connect(&store_, &ShelfStore::draggingEntryIDChanged, this, &ShelfEntriesModel::updateHidden);
}

int ShelfEntriesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(entries_.size());
}

QHash<int, QByteArray> ShelfEntriesModel::roleNames() const {
  return {{EntryIDRole, "entryID"},
          {TitleRole, "title"},
          {DetailRole, "detail"},
          {ItemCountRole, "itemCount"},
          {PreviewPathsRole, "previewPaths"},
          {PreviewIDsRole, "previewIDs"},
          {ToolTipRole, "toolTip"},
          {RemoveHelpRole, "removeHelp"},
          {HiddenRole, "hidden"}};
}

QString ShelfEntriesModel::title(const ShelfEntry& entry) {
  if (entry.items.size() >= 2)
    return QString::number(entry.items.size()) + QStringLiteral(" files");
  return entry.items.isEmpty() ? QString() : entry.items.first().name;
}

// Reads the disk for every path, so the time grows with the stack. Missing files and folders are
// skipped; the text is empty only when no regular file is left, so an empty file still shows a
// size. Units are decimal: 1,500,000 bytes gives "1.5 MB".
QString ShelfEntriesModel::detail(const ShelfEntry& entry) {
  qint64 total = 0;
  bool any = false;
  for (const QString& path : entry.paths()) {
    const QFileInfo info(path);
    if (!info.isFile()) continue;
    total += info.size();
    any = true;
  }
  if (!any) return {};
  return QLocale(QLocale::English).formattedDataSize(total, 1, QLocale::DataSizeSIFormat);
}

QString ShelfEntriesModel::toolTip(const ShelfEntry& entry) {
  QStringList lines;
  const qsizetype shown = qMin(kToolTipPaths, entry.items.size());
  for (qsizetype i = 0; i < shown; ++i) {
    if (auto path = entry.items.at(i).resolve()) lines << *path;
  }
  // Counts the items beyond the limit, not the missing ones: 25 items end with "and 5 more", even
  // if some of the first 20 did not resolve and have no line.
  if (entry.items.size() > shown) {
    lines << QStringLiteral("and %1 more").arg(entry.items.size() - shown);
  }
  return lines.join(QLatin1Char('\n'));
}

// Returns the cached text, or an empty one while the sum is pending. data() calls this only for
// more than 64 items, so a newly created record, whose list is empty, never passes for a finished
// one.
QString ShelfEntriesModel::largeDetail(const ShelfEntry& entry) const {
  SizeSum& sum = sizeSums_[entry.id];
  // Lists that share their data are the same items: no need to compare them one by one.
  if (sum.items == entry.items) return sum.detail.value_or(QString());
  // Recorded before the work starts: further requests for the same items then match above and
  // start no second task.
  sum = SizeSum{entry.items, std::nullopt};
  QPointer<const ShelfEntriesModel> self(this);
  QThreadPool::globalInstance()->start([self, entry] {
    const QString detail = ShelfEntriesModel::detail(entry);
    postToMain([self, entry, detail] {
      if (!self) return;
      auto* model = const_cast<ShelfEntriesModel*>(self.data());
      auto found = model->sizeSums_.find(entry.id);
      // The entry may have been removed or its items changed while the sum ran; an outdated result
      // is dropped.
      if (found == model->sizeSums_.end() || found->items != entry.items) return;
      found->detail = detail;
      // The row is looked up by id now, since rows may have moved since the request.
      for (int row = 0; row < model->rowCount(); ++row) {
        if (model->entries_.at(row).id != entry.id) continue;
        Q_EMIT model->dataChanged(model->index(row), model->index(row), {DetailRole});
        break;
      }
    });
  });
  return {};
}

QVariant ShelfEntriesModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const ShelfEntry& entry = entries_.at(index.row());
  switch (role) {
    case EntryIDRole:
      return idText(entry.id);
    case TitleRole:
      return title(entry);
    case DetailRole:
      return entry.items.size() <= kSizeAtOnce ? detail(entry) : largeDetail(entry);
    case ItemCountRole:
      return int(entry.items.size());
    case PreviewPathsRole: {
      QStringList paths;
      for (qsizetype i = 0; i < qMin<qsizetype>(3, entry.items.size()); ++i) {
        // A file that is gone yields an empty string rather than being skipped, so that index i
        // here and in the preview ids means the same item.
        paths << entry.items.at(i).resolve().value_or(QString());
      }
      return paths;
    }
    case PreviewIDsRole: {
      QStringList ids;
      for (qsizetype i = 0; i < qMin<qsizetype>(3, entry.items.size()); ++i) {
        ids << idText(entry.items.at(i).id);
      }
      return ids;
    }
    case ToolTipRole:
      return toolTip(entry);
    case RemoveHelpRole:
      return entry.items.size() >= 2 ? QStringLiteral("Remove stack from shelf")
                                     : QStringLiteral("Remove from shelf");
    case HiddenRole:
      return !store_.draggingEntryID().isNull() && store_.draggingEntryID() == entry.id;
  }
  return {};
}

std::optional<ShelfEntry> ShelfEntriesModel::entry(const QString& id) const {
  return store_.entry(QUuid::fromString(id));
}

// Entries are matched by id. The old copy must stay untouched until the begin call of each change,
// because views may still read it.
void ShelfEntriesModel::follow() {
  const QList<ShelfEntry> next = store_.entries();
  QSet<QUuid> nextIDs, oldIDs;
  for (const ShelfEntry& e : next) nextIDs.insert(e.id);
  for (const ShelfEntry& e : entries_) oldIDs.insert(e.id);
  // The survivors must keep their relative order for rows to be moved in and out in place.
  QList<QUuid> oldSurvivors, nextSurvivors;
  for (const ShelfEntry& e : entries_) {
    if (nextIDs.contains(e.id)) oldSurvivors << e.id;
  }
  for (const ShelfEntry& e : next) {
    if (oldIDs.contains(e.id)) nextSurvivors << e.id;
  }
  const int before = rowCount();
  if (oldSurvivors != nextSurvivors) {
    beginResetModel();
    entries_ = next;
    endResetModel();
  } else {
    // From the end, so that a removal does not shift the rows still to be checked.
    for (int row = rowCount() - 1; row >= 0; --row) {
      if (nextIDs.contains(entries_.at(row).id)) continue;
      beginRemoveRows({}, row, row);
      entries_.removeAt(row);
      endRemoveRows();
    }
    for (int row = 0; row < next.size(); ++row) {
      // Only survivors remain now, in their new order, so a row either matches or starts a run of
      // new entries. Old [A, B, C] and next [A, X, Y, C]: B is gone, A matches, X and Y go in as
      // rows 1 to 2, and the loop goes on at row 3, where C matches.
      if (row < entries_.size() && entries_.at(row).id == next.at(row).id) {
        if (!(entries_.at(row) == next.at(row))) {
          entries_[row] = next.at(row);
          Q_EMIT dataChanged(index(row), index(row));
        }
        continue;
      }
      // Not a survivor at this place: a new entry; gather the run of new ones.
      int last = row;
      while (last + 1 < next.size() && !oldIDs.contains(next.at(last + 1).id)) ++last;
      beginInsertRows({}, row, last);
      for (int i = row; i <= last; ++i) entries_.insert(i, next.at(i));
      endInsertRows();
      row = last;
    }
  }
  // Sums of entries that are gone are not kept.
  for (auto it = sizeSums_.begin(); it != sizeSums_.end();) {
    it = nextIDs.contains(it.key()) ? std::next(it) : sizeSums_.erase(it);
  }
  if (before != rowCount()) Q_EMIT countChanged();
}

void ShelfEntriesModel::updateHidden() {
  // With no rows the range below would end at row -1. All rows are announced because the entry
  // that was hidden before is not remembered here.
  if (entries_.isEmpty()) return;
  Q_EMIT dataChanged(index(0), index(rowCount() - 1), {HiddenRole});
}
