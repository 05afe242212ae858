#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QSet>
#include <future>
#include <memory>
#include <optional>

#include "Services/WidgetServices.h"
#include "Shelf/ShelfItem.h"

class Clock;
class ScheduledWork;
class Scheduler;

// The file shelf: its items newest first, grouped into stacks, saved to shelf.json in the
// support folder after every change and read back when the store is made. The saves after a
// change are written on a worker thread, one at a time; changes made while one is written are
// saved together after it. Before the application quits and when the store goes, the last
// state is written out. The files the shelf
// made itself live in the "Shelf" folder beside it; only those are ever deleted, only when
// that folder is a real folder (not a link) and the file still lies directly in it at the time
// of deleting.
//
// It also tracks a drag of a tile out of the shelf, so that the island does not take the same
// drag back as a drop: from beginDragOut() until 0.3 s after the drag source reports the end
// (or 20.3 s after the start at most), dragOutStarted() is set.
//
// Main thread only, except the static file helpers, which any thread may call.
class ShelfStore : public ShelfPort {
  Q_OBJECT

 public:
  struct Options {
    QString supportDirectory;        // where shelf.json and the Shelf folder live
    const Clock* clock = nullptr;    // not owned; the system clock when null
    Scheduler* scheduler = nullptr;  // not owned; the main loop's timers when null
  };

  // Loads shelf.json: items whose file no longer exists are left out (the file keeps them
  // until the next save). An unreadable or undecodable file, one over 16 MB, or anything
  // but a regular file (a pipe or a device is never waited on) leaves the shelf empty and is
  // set aside under a new name before the next save, so the copies it lists are not lost
  // track of.
  explicit ShelfStore(Options options, QObject* parent = nullptr);
  ~ShelfStore() override;

  int itemCount() const override { return int(items_.size()); }
  const QList<ShelfItem>& items() const { return items_; }
  QList<ShelfEntry> entries() const { return shelfEntries(items_); }
  std::optional<ShelfEntry> entry(const QUuid& id) const;

  // Adds the files at `paths` that exist and are not on the shelf yet, at the front; two or
  // more new ones form one stack when `stacked` is set (in the given order), else the last
  // path ends up first. Saves when anything was added. Returns how many items were added.
  // `ownCopies` names those of `paths` that the shelf has just written into its folder itself
  // (ShelfFiles::writeUnique): only they become owned copies, deleted on Remove and Clear.
  int add(const QStringList& paths, bool stacked, const QStringList& ownCopies = {});

  // A path checked for adding: its canonical form, the name it was given, and whether the
  // shelf wrote the file itself.
  struct Candidate {
    QString location;
    QString name;
    bool isOwnedCopy = false;
  };
  // The paths that exist, in order, with their canonical forms. This is the part of add()
  // that touches the disk, so that a large drop can do it off the main thread. Any thread.
  static QList<Candidate> check(const QStringList& paths, const QStringList& ownCopies = {});
  // add() for paths checked already: those not on the shelf yet are added. Compares with the
  // items' stored locations and does not go to the disk.
  int addChecked(const QList<Candidate>& candidates, bool stacked);
  // Dissolves the entry's stack: each of its items becomes a lone item in place. Saves.
  void split(const QUuid& entryID);
  // Removes the entry's items, deleting the files of its owned copies, and saves once.
  void remove(const QUuid& entryID);
  // Deletes every owned copy's file, empties the shelf and saves.
  void clear();

  // Writes the list to shelf.json atomically with mode 0600 now, after the save being written
  // on the worker. False when it could not be written; the previous file is then left as it was.
  bool save();
  // Waits for the save being written and writes any change made since, or the list again when
  // the latest save failed. Called before quitting.
  void waitForSave();

  // Drag-out tracking. The drag source calls begin when its drag starts and ended when the
  // drag is over; the tracking ends itself 0.3 s after that, or 20 s after the start at most.
  void beginDragOut(const QUuid& entryID);
  void dragOutEnded();
  std::optional<QDateTime> dragOutStarted() const { return dragOutStarted_; }
  QUuid draggingEntryID() const { return draggingEntryID_; }
  // A drop now would be the shelf's own drag coming back: a drag-out began less than 20 s ago.
  bool refusesDrops() const;

  QString supportDirectory() const { return options_.supportDirectory; }
  QString folder() const;
  QString jsonPath() const;

  // A new text file in `folder`, named after the text's first 24 characters ("/" becomes "-",
  // blank ends trimmed, "Text" when nothing is left) and holding the whole text as UTF-8.
  // Created exclusively; empty when it could not be written. Any thread.
  static QString writeText(const QString& folder, const QString& text);

 Q_SIGNALS:
  void itemsChanged();
  void draggingEntryIDChanged();

 private:
  struct SaveResult {
    bool written = false;
    bool setAside = false;  // the unreadable file on disk has been moved away
  };
  static SaveResult write(const QString& supportDirectory, const QList<ShelfItem>& items,
                          bool setAsideFirst);
  void load();
  // Saves on the worker, or after the save being written there.
  void scheduleSave();
  void startSave();
  // Takes the result of the save on the worker, waiting for it when it is not done.
  void collectSave();
  void setItems(QList<ShelfItem> items);
  // Removes one item, deleting its file when it is an owned copy still inside the folder.
  void removeItem(const ShelfItem& item);
  void deleteOwnedCopy(const ShelfItem& item) const;
  void finishDragOut(const QDateTime& start);
  void endDragOut();

  Options options_;
  const Clock& clock_;
  Scheduler& scheduler_;

  QList<ShelfItem> items_;
  bool unreadableFileOnDisk_ = false;  // shelf.json could not be read; set aside at next save
  // Canonical forms of loaded locations that differ from them, for telling duplicates apart.
  QSet<QString> loadedAliases_;
  std::future<SaveResult> saving_;  // the save on the worker
  bool saveDue_ = false;            // a change since the save on the worker began
  bool lastSaveFailed_ = false;     // the latest save did not reach the disk
  quint64 saveGeneration_ = 0;      // counts the saves started on the worker
  std::shared_ptr<int> alive_ = std::make_shared<int>();  // expires with the store

  std::optional<QDateTime> dragOutStarted_;
  QUuid draggingEntryID_;
  std::shared_ptr<ScheduledWork> dragCap_;  // the 20 s limit of the current drag-out
  std::shared_ptr<ScheduledWork> dragEnd_;  // the end step 0.3 s after the drag is over
};
