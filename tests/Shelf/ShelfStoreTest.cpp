// The shelf's list, its saved file, what it deletes, and its drag-out tracking.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "Shelf/ShelfFiles.h"
#include "ShelfFixture.h"
#include "Harness/EventLoopWait.h"
#include "Harness/SpecialFiles.h"

namespace {

QStringList names(const ShelfStore& store) {
  QStringList result;
  for (const ShelfItem& item : store.items()) result << item.name;
  return result;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

}  // namespace

// Adding puts new files first, stacks one drop's files, skips duplicates (also within a call)
// and missing files, and saves what it holds so that a new store reads it back.
TEST(ShelfStore, AddsStacksSkipsDuplicatesAndReloads) {
  ShelfFixture f;
  auto store = f.makeStore();
  const QString a = f.file("a.txt"), b = f.file("b.txt"), c = f.file("c.txt");

  EXPECT_EQ(store->add({a, b}, false), 2);
  EXPECT_EQ(names(*store), QStringList({"b.txt", "a.txt"}));
  EXPECT_EQ(store->add({a, c, c, f.root() + "/missing"}, true), 1);  // a lone new item
  EXPECT_EQ(names(*store), QStringList({"c.txt", "b.txt", "a.txt"}));
  EXPECT_TRUE(store->items().first().stackID.isNull());

  const QString d = f.file("d.txt");
  f.file("sub/x");
  const QString e = f.file("e.txt").replace("/e.txt", "/sub/../e.txt");
  EXPECT_EQ(store->add({d, e, b}, true), 2);
  store->waitForSave();
  const QList<ShelfEntry> entries = store->entries();
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries.first().items.size(), 2);
  EXPECT_EQ(entries.first().items.first().name, "d.txt");
  const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  EXPECT_FALSE(QFileInfo(store->jsonPath()).permissions() & others);

  QFile::remove(c);
  auto reloaded = f.makeStore();
  EXPECT_EQ(names(*reloaded), QStringList({"d.txt", "e.txt", "b.txt", "a.txt"}));
  EXPECT_EQ(reloaded->entries().first().items.size(), 2);
}

// Removing an entry of a stack takes all its items; a stack left with one item dissolves;
// the copies the shelf wrote itself are deleted, other files never, not even a file the user
// put into the Shelf folder by hand.
TEST(ShelfStore, RemoveAndClearDeleteOnlyOwnedFiles) {
  ShelfFixture f;
  auto store = f.makeStore();
  const QString outside = f.file("keep.txt");
  const QString owned = ShelfFiles::writeUnique(f.shelfFolder(), "copy.txt", "x");
  const QString owned2 = ShelfFiles::writeUnique(f.shelfFolder(), "copy.txt", "y");
  ASSERT_TRUE(owned2.endsWith("copy 2.txt"));
  const QString byHand = f.file("support/Shelf/mine.txt");
  store->add({outside, owned, owned2, byHand}, true, {owned, owned2});
  ASSERT_FALSE(store->items().at(0).isOwnedCopy);
  ASSERT_TRUE(store->items().at(1).isOwnedCopy);
  ASSERT_FALSE(store->items().at(3).isOwnedCopy);

  store->remove(store->entries().first().id);
  EXPECT_EQ(store->itemCount(), 0);
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_TRUE(QFile::exists(byHand));
  EXPECT_FALSE(QFile::exists(owned));
  EXPECT_FALSE(QFile::exists(owned2));
}

// A Shelf folder that is a link (here into the user's documents) is not the shelf's: nothing
// is written there, and Remove and Clear delete nothing through it, even for items that
// shelf.json marks as owned copies or that were dropped from the documents folder.
TEST(ShelfStore, AShelfFolderThatIsALinkOwnsNothing) {
  ShelfFixture f;
  const QString documents = f.root() + "/home/Documents";
  const QString report = f.file("home/Documents/report.txt", "report");
  const QString notes = f.file("home/Documents/notes.txt", "notes");
  QDir().mkpath(f.support());
  ASSERT_TRUE(QFile::link(documents, f.shelfFolder()));

  QJsonArray array;
  for (const QString& path : {f.shelfFolder() + "/report.txt", report}) {
    array.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                             {"bookmark", QString::fromLatin1(path.toUtf8().toBase64())},
                             {"name", "report.txt"},
                             {"addedAt", 1.0},
                             {"isOwnedCopy", true}});
  }
  QFile json(f.support() + "/shelf.json");
  ASSERT_TRUE(json.open(QIODevice::WriteOnly));
  json.write(QJsonDocument(array).toJson());
  json.close();

  auto store = f.makeStore();
  ASSERT_EQ(store->itemCount(), 2);
  EXPECT_TRUE(ShelfFiles::writeUnique(f.shelfFolder(), "new.txt", "x").isEmpty());
  EXPECT_TRUE(ShelfStore::writeText(f.shelfFolder(), "dropped text").isEmpty());
  store->add({notes, f.shelfFolder() + "/notes.txt"}, false);
  store->remove(store->entries().first().id);
  store->clear();

  EXPECT_EQ(readAll(report), "report");
  EXPECT_EQ(readAll(notes), "notes");
  EXPECT_EQ(QDir(documents).entryList(QDir::Files), QStringList({"notes.txt", "report.txt"}));
}

// shelf.json may have been edited: items claiming to be owned copies whose files lie outside
// the folder (a sibling folder, a path through "..", a link inside pointing out, a folder)
// survive Remove and Clear.
TEST(ShelfStore, CraftedOwnedItemsOutsideTheFolderAreNeverDeleted) {
  ShelfFixture f;
  QDir().mkpath(f.shelfFolder());
  const QString sibling = f.file("support/Shelf-old/x.txt");
  const QString parent = f.file("support/y.txt");
  const QString target = f.file("z.txt");
  const QString link = f.shelfFolder() + "/link.txt";
  ASSERT_TRUE(QFile::link(target, link));
  const QString folder = f.shelfFolder() + "/folder";
  QDir().mkpath(folder);
  f.file("support/Shelf/folder/inner.txt");

  QJsonArray array;
  int n = 0;
  for (const QString& path : {sibling, f.shelfFolder() + "/../y.txt", link, folder}) {
    array.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                             {"bookmark", QString::fromLatin1(path.toUtf8().toBase64())},
                             {"name", QString::number(n++)},
                             {"addedAt", 1.0},
                             {"isOwnedCopy", true}});
  }
  QFile json(f.support() + "/shelf.json");
  ASSERT_TRUE(json.open(QIODevice::WriteOnly));
  json.write(QJsonDocument(array).toJson());
  json.close();

  auto store = f.makeStore();
  ASSERT_EQ(store->itemCount(), 4);
  store->remove(store->entries().first().id);
  store->clear();
  EXPECT_EQ(store->itemCount(), 0);
  for (const QString& path : {sibling, parent, target, link, folder + "/inner.txt"}) {
    EXPECT_TRUE(QFileInfo::exists(path) || QFileInfo(path).isSymLink()) << path.toStdString();
  }
}

// shelf.json that is a pipe, a link to one, or far too large is not read (the store is made
// at once and starts empty) and is moved aside as it is at the next save: the pipe stays a
// pipe and the link still points where it did.
TEST(ShelfStore, APipeOrAHugeShelfFileIsSetAsideUnread) {
  for (const char* kind : {"pipe", "linkToPipe", "huge"}) {
    SCOPED_TRACE(kind);
    ShelfFixture f;
    QDir().mkpath(f.support());
    const std::string json = f.dir.file("support/shelf.json");
    const std::string pipe = f.dir.file("pipe");
    if (std::string(kind) == "pipe") {
      ASSERT_TRUE(SpecialFiles::makeFifo(json));
    } else if (std::string(kind) == "linkToPipe") {
      ASSERT_TRUE(SpecialFiles::makeFifo(pipe));
      ASSERT_EQ(::symlink(pipe.c_str(), json.c_str()), 0);
    } else {
      QFile huge(f.file("support/shelf.json", "["));
      ASSERT_TRUE(huge.resize(64LL * 1024 * 1024));  // sparse
    }
    std::unique_ptr<ShelfStore> store;
    ASSERT_TRUE(SpecialFiles::returnsWithoutWaiting(std::string(kind) == "pipe" ? json : pipe,
                                                    [&] {
                                                      store = f.makeStore();
                                                      store->moveToThread(qApp->thread());
                                                    }));
    EXPECT_EQ(store->itemCount(), 0);
    store->add({f.file("a.txt")}, false);
    store->waitForSave();

    const QString aside = f.support() + "/shelf.unreadable.json";
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &info), 0);
    if (std::string(kind) == "pipe") { EXPECT_TRUE(S_ISFIFO(info.st_mode)); }
    if (std::string(kind) == "linkToPipe") {
      EXPECT_TRUE(S_ISLNK(info.st_mode));
      ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
      EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
    if (std::string(kind) == "huge") { EXPECT_EQ(info.st_size, 64LL * 1024 * 1024); }
    EXPECT_EQ(f.makeStore()->itemCount(), 1);
  }
}

// A save that cannot be written leaves the previous shelf.json whole; an unreadable one is
// set aside before the next save instead of being overwritten.
TEST(ShelfStore, FailedSaveKeepsTheOldFileAndUnreadableOnesAreSetAside) {
  ShelfFixture f;
  auto store = f.makeStore();
  store->add({f.file("a.txt")}, false);
  store->waitForSave();
  const QByteArray before = readAll(store->jsonPath());
  ASSERT_FALSE(before.isEmpty());

  // Writes past a small file-size limit fail with EFBIG, even for root.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = before.size() + 10;
  setrlimit(RLIMIT_FSIZE, &small);
  QStringList many;
  for (int i = 0; i < 5; ++i) many << f.file(QString("many%1.txt").arg(i));
  store->add(many, true);
  const bool saved = store->save();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(readAll(store->jsonPath()), before);
  // Room again before the quit: the failed save is made then, with no further change.
  store->waitForSave();
  EXPECT_EQ(f.makeStore()->itemCount(), 6);

  // The same for a save that failed on the worker: shelf.json is a folder meanwhile.
  ASSERT_TRUE(QFile::remove(store->jsonPath()));
  ASSERT_TRUE(QDir().mkdir(store->jsonPath()));
  store->add({f.file("late.txt")}, false);
  store->waitForSave();
  ASSERT_TRUE(QDir().rmdir(store->jsonPath()));
  store->waitForSave();
  EXPECT_EQ(f.makeStore()->itemCount(), 7);

  QFile json(store->jsonPath());
  ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
  json.write("[{\"id\": 1}]");
  json.close();
  auto fresh = f.makeStore();
  EXPECT_EQ(fresh->itemCount(), 0);
  fresh->add({f.file("b.txt")}, false);
  fresh->waitForSave();
  EXPECT_EQ(readAll(f.support() + "/shelf.unreadable.json"), "[{\"id\": 1}]");
  EXPECT_EQ(f.makeStore()->itemCount(), 1);
}

// New shelf files are made exclusively with safe names: numbered when taken, control
// characters gone, at most 255 bytes without splitting a character.
TEST(ShelfStore, NamesNewFilesSafely) {
  ShelfFixture f;
  const QString folder = f.shelfFolder();
  EXPECT_TRUE(ShelfStore::writeText(folder, "   ").endsWith("/Text.txt"));
  EXPECT_TRUE(ShelfStore::writeText(folder, "").endsWith("/Text 2.txt"));
  EXPECT_TRUE(ShelfStore::writeText(folder, "a/b notes that go on and on")
                  .endsWith("/a-b notes that go on and.txt"));
  EXPECT_TRUE(ShelfFiles::writeUnique(folder, "bad\x01\nname.png", "x").endsWith("/badname.png"));

  const QString longName = QString(200, QChar(0x00e9)) + ".jpeg";  // 400 bytes of é
  const QString written = ShelfFiles::writeUnique(folder, longName, "x");
  const QString fileName = QFileInfo(written).fileName();
  EXPECT_LE(fileName.toUtf8().size(), 255);
  EXPECT_TRUE(fileName.endsWith(QString(QChar(0x00e9)) + ".jpeg"));
  const QString second = QFileInfo(ShelfFiles::writeUnique(folder, longName, "y")).fileName();
  EXPECT_LE(second.toUtf8().size(), 255);
  EXPECT_TRUE(second.endsWith(" 2.jpeg"));
}

// The drag-out refuses drops for 20 s at most and ends 0.3 s after the drag is over; a new
// drag-out replaces an older one whose pending end then does nothing.
TEST(ShelfStore, TracksDragOut) {
  ShelfFixture f;
  auto store = f.makeStore();
  store->add({f.file("a.txt")}, false);
  const QUuid id = store->entries().first().id;
  QSignalSpy hidden(store.get(), &ShelfStore::draggingEntryIDChanged);

  store->beginDragOut(id);
  EXPECT_EQ(store->draggingEntryID(), id);
  EXPECT_TRUE(store->refusesDrops());
  store->dragOutEnded();
  f.scheduler.advance(200);
  store->beginDragOut(id);  // a second drag before the first one's end step
  f.scheduler.advance(200);
  EXPECT_TRUE(store->dragOutStarted().has_value());
  f.scheduler.advance(19500);
  EXPECT_TRUE(store->refusesDrops());
  f.clock.advance(200);  // 19.9 s: still refused, then the cap at 20 s
  EXPECT_TRUE(store->refusesDrops());
  f.scheduler.advance(200);
  EXPECT_FALSE(store->refusesDrops());
  EXPECT_TRUE(store->dragOutStarted().has_value());
  f.scheduler.advance(300);
  EXPECT_FALSE(store->dragOutStarted().has_value());
  EXPECT_TRUE(store->draggingEntryID().isNull());
  EXPECT_EQ(hidden.count(), 2);
}

// Saves are written on a worker and coalesced: changes made in a row reach shelf.json in
// the end without waiting, and a store that goes at once (the application quitting) still
// leaves its last state behind. A file listed under a non-canonical path is still known.
TEST(ShelfStore, SavesInTheBackgroundAndLosesNothingWhenGone) {
  ShelfFixture f;
  const QString a = f.file("a.txt"), b = f.file("b.txt"), c = f.file("c.txt");
  {
    auto store = f.makeStore();
    store->add({a}, false);
    store->add({b, c}, true);
    store->split(store->entries().first().id);
    ASSERT_TRUE(waitUntil([&] {
      const auto saved = decodeShelf(readAll(store->jsonPath()));
      return saved && *saved == store->items();
    }));
    store->remove(store->entries().last().id);  // a.txt
    store->add({f.file("d.txt"), f.file("e.txt")}, true);
  }  // gone while the last changes may still be in the writing
  auto reloaded = f.makeStore();
  EXPECT_EQ(names(*reloaded), QStringList({"d.txt", "e.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(reloaded->entries().size(), 3);

  QJsonArray edited{QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                {"bookmark", QString::fromLatin1(
                                                 (f.root() + "/sub/../a.txt").toUtf8().toBase64())},
                                {"name", "a.txt"},
                                {"addedAt", 1.0},
                                {"isOwnedCopy", false}}};
  f.file("sub/x");
  QFile json(f.support() + "/shelf.json");
  ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
  json.write(QJsonDocument(edited).toJson());
  json.close();
  auto store = f.makeStore();
  ASSERT_EQ(store->itemCount(), 1);
  EXPECT_EQ(store->add({a}, false), 0);
}
