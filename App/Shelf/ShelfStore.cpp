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
#include "Runtime/MainThread.h"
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
  // The last change must reach the disk even when the store outlives the event loop.
  if (auto* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, &ShelfStore::waitForSave);
  }
}

ShelfStore::~ShelfStore() {
  waitForSave();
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
    if (!item.resolve()) continue;
    kept << item;
    // The file may have been edited by hand: a location that is not canonical still counts
    // as its file when the same file is dropped again.
    if (const QString location = canonical(item.location); location != item.location) {
      loadedAliases_.insert(location);
    }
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
  return addChecked(check(paths, ownCopies), stacked);
}

QList<ShelfStore::Candidate> ShelfStore::check(const QStringList& paths,
                                               const QStringList& ownCopies) {
  QSet<QString> own;
  for (const QString& path : ownCopies) own.insert(canonical(path));
  QList<Candidate> result;
  result.reserve(paths.size());
  for (const QString& path : paths) {
    QString location = canonical(path);
    if (location.isEmpty()) continue;
    // Only what the shelf wrote itself is ever its to delete; a file dropped from its folder
    // (or from wherever a link there points) stays the user's.
    const bool owned = own.contains(location);
    result << Candidate{std::move(location), QFileInfo(path).fileName(), owned};
  }
  return result;
}

int ShelfStore::addChecked(const QList<Candidate>& candidates, bool stacked) {
  // The stored locations were canonical when added; their files are not looked up again.
  QSet<QString> known = loadedAliases_;
  known.reserve(items_.size() + candidates.size() + loadedAliases_.size());
  for (const ShelfItem& item : items_) known.insert(item.location);
  const QDateTime now = clock_.now();
  QList<ShelfItem> fresh;
  for (const Candidate& candidate : candidates) {
    if (candidate.location.isEmpty() || known.contains(candidate.location)) continue;
    known.insert(candidate.location);
    ShelfItem item;
    item.id = QUuid::createUuid();
    item.location = candidate.location;
    item.name = candidate.name;
    item.addedAt = now;
    item.isOwnedCopy = candidate.isOwnedCopy;
    fresh << item;
  }
  if (fresh.isEmpty()) return 0;

  QList<ShelfItem> next;
  next.reserve(fresh.size() + items_.size());
  if (!stacked || fresh.size() == 1) {
    for (auto it = fresh.crbegin(); it != fresh.crend(); ++it) next << *it;
  } else {
    const QUuid stack = QUuid::createUuid();
    for (ShelfItem& item : fresh) item.stackID = stack;
    next = fresh;
  }
  next << items_;
  setItems(std::move(next));
  scheduleSave();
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
  scheduleSave();
}

void ShelfStore::remove(const QUuid& entryID) {
  const auto found = entry(entryID);
  if (!found) return;
  for (const ShelfItem& item : found->items) removeItem(item);
  scheduleSave();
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
  scheduleSave();
}

bool ShelfStore::save() {
  collectSave();
  saveDue_ = false;
  const SaveResult result = write(options_.supportDirectory, items_, unreadableFileOnDisk_);
  if (result.setAside) unreadableFileOnDisk_ = false;
  lastSaveFailed_ = !result.written;
  return result.written;
}

void ShelfStore::scheduleSave() {
  saveDue_ = true;
  if (!saving_.valid()) startSave();
}

void ShelfStore::startSave() {
  saveDue_ = false;
  const quint64 generation = ++saveGeneration_;
  std::weak_ptr<int> alive = alive_;
  // The list is shared, not copied: the worker reads it while the store goes on with its own.
  saving_ = std::async(std::launch::async, [this, alive, generation, directory = options_.supportDirectory,
                                            items = items_, setAside = unreadableFileOnDisk_] {
    const SaveResult result = write(directory, items, setAside);
    // Only the latest save's news counts; the worker is at its last step then, so taking
    // the result waits for no disk.
    postToMain([this, alive, generation] {
      if (alive.expired() || generation != saveGeneration_) return;
      collectSave();
      if (saveDue_) startSave();
    });
    return result;
  });
}

void ShelfStore::collectSave() {
  if (!saving_.valid()) return;
  const SaveResult result = saving_.get();
  if (result.setAside) unreadableFileOnDisk_ = false;
  lastSaveFailed_ = !result.written;
}

void ShelfStore::waitForSave() {
  collectSave();
  // A save that failed (a full disk) is tried once more: the disk may have room again.
  if (saveDue_ || lastSaveFailed_) save();
}

ShelfStore::SaveResult ShelfStore::write(const QString& supportDirectory,
                                         const QList<ShelfItem>& items, bool setAsideFirst) {
  SaveResult result;
  QDir().mkpath(supportDirectory);
  const QString path = QDir(supportDirectory).filePath(QStringLiteral("shelf.json"));
  if (setAsideFirst) {
    // Kept under a name of its own (never over another file) for the user to recover from;
    // a link is moved as a link, so its target is never written.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
        RegularFile::setAside(path).isEmpty()) {
      return result;
    }
    result.setAside = true;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return result;
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  const QByteArray data = QJsonDocument(encodeShelf(items)).toJson(QJsonDocument::Compact);
  // The write is buffered: its error shows only when flushed, and commit() alone would put a
  // truncated file in place of the old one.
  if (file.write(data) != data.size() || !file.flush()) {
    file.cancelWriting();
    return result;
  }
  result.written = file.commit();
  return result;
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
