#include "Shelf/ShelfStore.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>
#include <QTextBoundaryFinder>

#include "Platform/RegularFile.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Shelf/ShelfFiles.h"

Q_LOGGING_CATEGORY(lcShelf, "tamberlyn.shelf")

namespace {

constexpr qint64 kDragOutLimitMs = 20000;
constexpr double kDragOutEndDelay = 0.3;
// Far more than any real shelf holds (an item takes a few hundred bytes); a larger file is
// not read but set aside.
constexpr qint64 kMaxShelfFileBytes = 16 * 1024 * 1024;

// The canonical form under which a path is compared with the shelf's items.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

ShelfStore::ShelfStore(Options options, QObject* parent)
    : options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : Clock::system()),
      scheduler_(options_.scheduler ? *options_.scheduler : Scheduler::main()) {
  setParent(parent);
  load();
}

ShelfStore::~ShelfStore() {
  if (dragCap_) dragCap_->cancel();
  if (dragEnd_) dragEnd_->cancel();
}

QString ShelfStore::folder() const { return ShelfFiles::shelfFolder(options_.supportDirectory); }

QString ShelfStore::jsonPath() const {
  return QDir(options_.supportDirectory).filePath(QStringLiteral("shelf.json"));
}

void ShelfStore::load() {
  // Read without waiting and within a cap: a pipe or an endless device at shelf.json must
  // neither stall the start nor fill memory.
  const RegularFile::ReadResult file = RegularFile::read(jsonPath(), kMaxShelfFileBytes);
  if (file.status == RegularFile::Status::missing) return;
  const auto decoded = file.status == RegularFile::Status::read
                           ? decodeShelf(file.bytes)
                           : std::optional<QList<ShelfItem>>();
  if (!decoded) {
    qCWarning(lcShelf) << "Tamberlyn: shelf.json could not be read; it will be kept aside";
    unreadableFileOnDisk_ = true;
    return;
  }
  QList<ShelfItem> kept;
  for (const ShelfItem& item : *decoded) {
    if (item.resolve()) kept << item;
  }
  items_ = kept;
}

std::optional<ShelfEntry> ShelfStore::entry(const QUuid& id) const {
  for (const ShelfEntry& entry : entries()) {
    if (entry.id == id) return entry;
  }
  return std::nullopt;
}

void ShelfStore::setItems(QList<ShelfItem> items) {
  const int before = itemCount();
  items_ = std::move(items);
  Q_EMIT itemsChanged();
  if (before != itemCount()) Q_EMIT itemCountChanged();
}

int ShelfStore::add(const QStringList& paths, bool stacked, const QStringList& ownCopies) {
  QSet<QString> known;
  for (const ShelfItem& item : items_) {
    if (auto path = item.resolve()) known.insert(canonical(*path));
  }
  QSet<QString> own;
  for (const QString& path : ownCopies) own.insert(canonical(path));
  QList<ShelfItem> fresh;
  for (const QString& path : paths) {
    const QString location = canonical(path);
    if (location.isEmpty() || known.contains(location)) continue;
    known.insert(location);
    ShelfItem item;
    item.id = QUuid::createUuid();
    item.location = location;
    item.name = QFileInfo(path).fileName();
    item.addedAt = clock_.now();
    // Only what the shelf wrote itself is ever its to delete; a file dropped from its folder
    // (or from wherever a link there points) stays the user's.
    item.isOwnedCopy = own.contains(location);
    fresh << item;
  }
  if (fresh.isEmpty()) return 0;

  QList<ShelfItem> next;
  if (!stacked || fresh.size() == 1) {
    for (auto it = fresh.crbegin(); it != fresh.crend(); ++it) next << *it;
  } else {
    const QUuid stack = QUuid::createUuid();
    for (ShelfItem& item : fresh) item.stackID = stack;
    next = fresh;
  }
  next << items_;
  setItems(std::move(next));
  save();
  return int(fresh.size());
}

void ShelfStore::split(const QUuid& entryID) {
  const auto found = entry(entryID);
  QList<ShelfItem> next = items_;
  if (found) {
    QSet<QUuid> ids;
    for (const ShelfItem& item : found->items) ids.insert(item.id);
    for (ShelfItem& item : next) {
      if (ids.contains(item.id)) item.stackID = QUuid();
    }
  }
  setItems(std::move(next));
  save();
}

void ShelfStore::remove(const QUuid& entryID) {
  const auto found = entry(entryID);
  if (!found) return;
  for (const ShelfItem& item : found->items) removeItem(item);
  save();
}

void ShelfStore::removeItem(const ShelfItem& item) {
  QList<ShelfItem> next;
  for (const ShelfItem& other : items_) {
    if (other.id != item.id) next << other;
  }
  deleteOwnedCopy(item);
  if (!item.stackID.isNull()) {
    qsizetype left = 0, last = -1;
    for (qsizetype i = 0; i < next.size(); ++i) {
      if (next[i].stackID == item.stackID) {
        ++left;
        last = i;
      }
    }
    // A stack never keeps a single member.
    if (left == 1) next[last].stackID = QUuid();
  }
  setItems(std::move(next));
}

void ShelfStore::deleteOwnedCopy(const ShelfItem& item) const {
  if (!item.isOwnedCopy) return;
  // The flag comes from shelf.json, which anyone may have edited: the file must still be a
  // regular file directly inside the shelf's own folder now.
  if (auto path = item.resolve()) ShelfFiles::removeOwnedFile(folder(), *path);
}

void ShelfStore::clear() {
  for (const ShelfItem& item : items_) deleteOwnedCopy(item);
  setItems({});
  save();
}

bool ShelfStore::save() {
  QDir().mkpath(options_.supportDirectory);
  const QString path = jsonPath();
  if (unreadableFileOnDisk_) {
    // Kept under a name of its own (never over another file) for the user to recover from;
    // a link is moved as a link, so its target is never written.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
        RegularFile::setAside(path).isEmpty()) {
      return false;
    }
    unreadableFileOnDisk_ = false;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  const QByteArray data = QJsonDocument(encodeShelf(items_)).toJson(QJsonDocument::Compact);
  // The write is buffered: its error shows only when flushed, and commit() alone would put a
  // truncated file in place of the old one.
  if (file.write(data) != data.size() || !file.flush()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QString ShelfStore::writeText(const QString& folder, const QString& text) {
  // The first 24 user-perceived characters.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int end = 0;
  for (int count = 0; count < 24; ++count) {
    const qsizetype next = finder.toNextBoundary();
    if (next < 0) break;
    end = int(next);
  }
  QString name = text.left(end);
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name = name.trimmed();
  if (name.isEmpty()) name = QStringLiteral("Text");
  return ShelfFiles::writeUnique(
      folder, ShelfFiles::safeFileName(name, QStringLiteral("Text"), 251) + QStringLiteral(".txt"),
      text.toUtf8());
}

bool ShelfStore::refusesDrops() const {
  return dragOutStarted_ && dragOutStarted_->msecsTo(clock_.now()) < kDragOutLimitMs;
}

void ShelfStore::beginDragOut(const QUuid& entryID) {
  if (dragCap_) dragCap_->cancel();
  if (dragEnd_) dragEnd_->cancel();
  dragEnd_.reset();
  const QDateTime start = clock_.now();
  dragOutStarted_ = start;
  if (draggingEntryID_ != entryID) {
    draggingEntryID_ = entryID;
    Q_EMIT draggingEntryIDChanged();
  }
  dragCap_ = scheduler_.after(kDragOutLimitMs / 1000.0, [this, start] { finishDragOut(start); });
}

void ShelfStore::dragOutEnded() {
  if (dragOutStarted_) finishDragOut(*dragOutStarted_);
}

void ShelfStore::finishDragOut(const QDateTime& start) {
  if (dragOutStarted_ != start || dragEnd_) return;
  if (dragCap_) dragCap_->cancel();
  dragCap_.reset();
  dragEnd_ = scheduler_.after(kDragOutEndDelay, [this, start] {
    if (dragOutStarted_ == start) endDragOut();
  });
}

void ShelfStore::endDragOut() {
  dragOutStarted_.reset();
  if (dragEnd_) dragEnd_->cancel();
  dragEnd_.reset();
  if (!draggingEntryID_.isNull()) {
    draggingEntryID_ = QUuid();
    Q_EMIT draggingEntryIDChanged();
  }
}
