/*
 * Turns the flat list of shelf items into tiles and into JSON and back. The flat list is the only
 * thing stored: tiles are regrouped from it through the items' stack ids, so encoding keeps item
 * order and needs no record of the groups. Decoding checks form alone and never looks at the disk;
 * whether a file still exists is asked separately, each time a path is resolved. No state is kept
 * between calls.
 */
#include "Shelf/ShelfItem.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
constexpr double kReferenceEpoch = 978307200.0;

// Upper case is safe for reading back, since QUuid parses hex digits in either case.
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace

std::optional<QString> ShelfItem::resolve() const {
  if (location.isEmpty() || !QFileInfo::exists(location)) return std::nullopt;
  return location;
}

QStringList ShelfEntry::paths() const {
  QStringList result;
  for (const ShelfItem& item : items) {
    // Gone files are skipped, so the result may be shorter than `items` and its indexes need not
    // match.
    if (auto path = item.resolve()) result << *path;
  }
  return result;
}

QList<ShelfEntry> shelfEntries(const QList<ShelfItem>& items) {
  QList<ShelfEntry> result;
  // Maps a stack's id to its index in `result`; an index stays right when appending reallocates
  // the list. Items A (stack S), B, C (stack S) give S at 0 and B at 1, then C joins entry 0: [A,
  // C], [B].
  QHash<QUuid, qsizetype> stackPosition;
  for (const ShelfItem& item : items) {
    if (!item.stackID.isNull()) {
      if (auto found = stackPosition.constFind(item.stackID); found != stackPosition.cend()) {
        result[*found].items << item;
        continue;
      }
      stackPosition.insert(item.stackID, result.size());
      result << ShelfEntry{item.stackID, {item}};
    } else {
      result << ShelfEntry{item.id, {item}};
    }
  }
  return result;
}

QJsonArray encodeShelf(const QList<ShelfItem>& items) {
  QJsonArray array;
  for (const ShelfItem& item : items) {
    // Milliseconds become fractional seconds before the epoch shifts: 978307201500 ms is stored as
    // 1.5.
    QJsonObject object{
        {QStringLiteral("id"), uuidText(item.id)},
        {QStringLiteral("bookmark"), QString::fromLatin1(item.location.toUtf8().toBase64())},
        {QStringLiteral("name"), item.name},
        {QStringLiteral("addedAt"), item.addedAt.toMSecsSinceEpoch() / 1000.0 - kReferenceEpoch},
        {QStringLiteral("isOwnedCopy"), item.isOwnedCopy},
    };
    if (!item.stackID.isNull()) object.insert(QStringLiteral("stackID"), uuidText(item.stackID));
    array.append(object);
  }
  return array;
}

std::optional<QList<ShelfItem>> decodeShelf(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  QList<ShelfItem> items;
  for (const QJsonValue& value : document.array()) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue bookmark = object.value(QStringLiteral("bookmark"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue addedAt = object.value(QStringLiteral("addedAt"));
    const QJsonValue owned = object.value(QStringLiteral("isOwnedCopy"));
    const QJsonValue stack = object.value(QStringLiteral("stackID"));
    if (!id.isString() || !bookmark.isString() || !name.isString() || !addedAt.isDouble() ||
        !owned.isBool() || !(stack.isUndefined() || stack.isNull() || stack.isString())) {
      return std::nullopt;
    }
    ShelfItem item;
    item.id = QUuid::fromString(id.toString());
    // Without the abort flag, Qt would skip invalid characters and yield a different path.
    const auto decoded = QByteArray::fromBase64Encoding(bookmark.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Malformed id text parses to a null id, so this check catches it too.
    if (item.id.isNull() || !decoded) return std::nullopt;
    item.location = QString::fromUtf8(*decoded);
    item.name = name.toString();
    item.addedAt = QDateTime::fromMSecsSinceEpoch(
        qint64((addedAt.toDouble() + kReferenceEpoch) * 1000.0), Qt::UTC);
    item.isOwnedCopy = owned.toBool();
    if (stack.isString()) {
      item.stackID = QUuid::fromString(stack.toString());
      if (item.stackID.isNull()) return std::nullopt;
    }
    items << item;
  }
  return items;
}
