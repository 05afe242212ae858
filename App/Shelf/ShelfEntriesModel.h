#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>

#include "Shelf/ShelfItem.h"

class ShelfStore;

// The shelf's tiles for the views, one row per entry in shelf order, with everything a tile
// draws computed here: its title ("3 files" or the file name), its detail (the total size of
// its files that still exist, absent when none reports a size), the paths of its first three
// items for the previews (empty for an item whose file is gone), the remove button's help and
// whether it is hidden for a drag-out. A large stack's total size is added up on a worker
// thread (the detail is empty until it is known), and its tool tip lists only its first paths. Follows the store with row inserts and removals where
// the order of the surviving tiles allows, else a reset. Main thread only.
class ShelfEntriesModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the shelf's views")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles {
    EntryIDRole = Qt::UserRole + 1,
    TitleRole,
    DetailRole,
    ItemCountRole,
    PreviewPathsRole,
    PreviewIDsRole,
    ToolTipRole,
    RemoveHelpRole,
    HiddenRole,
  };

  explicit ShelfEntriesModel(ShelfStore& store, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The entry of a row's id text; nothing when none has it.
  std::optional<ShelfEntry> entry(const QString& id) const;

  static QString title(const ShelfEntry& entry);
  // "1.2 MB" in decimal units; empty when no file's size could be read. Any thread.
  static QString detail(const ShelfEntry& entry);
  // The paths of the entry's first items that still resolve, one per line, and how many items
  // follow when there are more.
  static QString toolTip(const ShelfEntry& entry);

 Q_SIGNALS:
  void countChanged();

 private:
  void follow();
  void updateHidden();
  // The detail of a large entry: known, or asked of the worker, which updates the row.
  QString largeDetail(const ShelfEntry& entry) const;

  // The total sizes of large entries, for the items they were added up for.
  struct SizeSum {
    QList<ShelfItem> items;
    std::optional<QString> detail;  // nothing while being added up
  };

  ShelfStore& store_;
  QList<ShelfEntry> entries_;
  mutable QHash<QUuid, SizeSum> sizeSums_;
};
