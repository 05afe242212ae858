#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One file on the shelf. The file is found again through `location`, its canonical path when
// it was added: a file that was moved or renamed since is not followed, and its item no longer
// resolves.
struct ShelfItem {
  QUuid id;
  QString location;  // canonical path at the time of adding
  QString name;      // the last path component as given; never updated
  QDateTime addedAt;
  bool isOwnedCopy = false;  // the shelf made the file in its own folder
  QUuid stackID;             // null for a lone item

  // The file's path when something still exists there (a folder counts), else nothing.
  std::optional<QString> resolve() const;

  bool operator==(const ShelfItem&) const = default;
};

// One tile: a lone item, or a stack's items in shelf order. `id` is the stack's id for a stack,
// else the item's own.
struct ShelfEntry {
  QUuid id;
  QList<ShelfItem> items;

  // The paths of the items that resolve, in order.
  QStringList paths() const;
  bool operator==(const ShelfEntry&) const = default;
};

// The tiles of `items`, in the order of each tile's first item; a stack's items are gathered
// where its first item stands even when other items lie between them.
QList<ShelfEntry> shelfEntries(const QList<ShelfItem>& items);

// shelf.json: one array, one object per item, newest first. The location is kept under
// "bookmark" as Base64 of its UTF-8 bytes; "addedAt" counts seconds since 2001-01-01 UTC.
QJsonArray encodeShelf(const QList<ShelfItem>& items);
// Nothing when the array does not hold exactly such objects: one missing or mistyped required
// key fails the whole file; other keys are ignored; "stackID" may be absent or null.
std::optional<QList<ShelfItem>> decodeShelf(const QByteArray& json);
