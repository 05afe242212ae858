/*
 * Connects the shelf's views with the store and the desktop. Drops pass acceptsDrops() and go to
 * ShelfDrop; drags out go from dragOut() to runDrag(), which tells the store when they begin and
 * end, so that acceptsDrops() refuses the shelf's own files meanwhile. Views name entries by ID
 * strings, which are turned into QUuid here. What reaches outside the shelf goes through callbacks
 * from Sources, with the functions at the top of the file as defaults.
 */
#include "Shelf/ShelfViews.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDrag>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeData>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include "Platform/UrlOpener.h"
#include "Preferences/Preferences.h"
#include "Shelf/ShelfDrop.h"
#include "Shelf/ShelfDragImage.h"
#include "Shelf/ShelfStore.h"

Q_DECLARE_LOGGING_CATEGORY(lcShelf)

namespace {

constexpr int kDragDataLifetimeMs = 60000;

// Files from several folders open only the folder of the first.
void openFolderOf(const QStringList& paths) {
  if (paths.isEmpty()) return;
  UrlOpener::shared().open(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
}

// Asks the file manager to select the files; opens their folder when none answers.
void showInFolder(const QStringList& paths) {
  if (paths.isEmpty()) return;
  QStringList uris;
  // Fully encoded, as the receiver expects real URIs: a space in a name becomes %20.
  for (const QString& path : paths) uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << uris << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFolderOf(paths);
    return;
  }
  // Sent without blocking, with five seconds for an answer, so the UI goes on meanwhile. The
  // watcher deletes itself after the answer or the time-out, and the lambda holds its own copy of
  // the paths because the caller's list may be gone by then.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, paths] {
    if (watcher->isError()) openFolderOf(paths);
    watcher->deleteLater();
  });
}

QString xdgEmail() { return QStandardPaths::findExecutable(QStringLiteral("xdg-email")); }

void emailFiles(const QStringList& paths) {
  const QString program = xdgEmail();
  if (program.isEmpty()) return;
  QStringList arguments;
  // Each file gets its own --attach. The arguments are passed as a list and not through a shell,
  // so names with spaces need no quoting.
  for (const QString& path : paths) arguments << QStringLiteral("--attach") << path;
  QProcess::startDetached(program, arguments);
}

}  // namespace

ShelfTileMenu::Desktop ShelfViews::desktop() {
  ShelfTileMenu::Desktop desktop;
  desktop.open = [](const QUrl& url) { UrlOpener::shared().open(url); };
  desktop.showInFolder = showInFolder;
  desktop.share = emailFiles;
  // Found out once, when the callbacks are made; emailFiles() looks the program up again when it
  // runs.
  desktop.canShare = !xdgEmail().isEmpty();
  return desktop;
}

// Fills in what the caller left out. A given desktop counts only when it has `open`; otherwise the
// whole set is replaced, its other callbacks included. The store is held by reference and must
// outlive this object, while the entries model is its child and goes with it.
ShelfViews::ShelfViews(ShelfStore& store, Sources sources, QObject* parent)
    : QObject(parent),
      store_(store),
      prefs_(sources.prefs),
      added_([added = std::move(sources.added)](int count) {
        qCInfo(lcShelf) << "Tamberlyn: added" << count << "to the shelf";
        if (added) added(count);
      }),
      desktop_(sources.desktop.open ? std::move(sources.desktop) : desktop()),
      // Copy only: the shelf keeps its items and the files stay where they are.
      execDrag_(sources.execDrag
                    ? std::move(sources.execDrag)
                    : [](QDrag& drag) { return drag.exec(Qt::CopyAction, Qt::CopyAction); }),
      entries_(new ShelfEntriesModel(store, this)),
      empty_(store.itemCount() == 0) {
  connect(&store_, &ShelfStore::itemsChanged, this, [this] {
    const bool empty = store_.itemCount() == 0;
    // The store reports every change of its items, but the views hear only of the flips: going
    // from 3 items to 2 is silent, from 1 to 0 is not.
    if (empty == empty_) return;
    empty_ = empty;
    Q_EMIT emptyChanged();
  });
}

bool ShelfViews::empty() const { return empty_; }

bool ShelfViews::acceptsDrops() const {
  // Without preferences the shelf counts as enabled.
  if (prefs_ && !prefs_->shelfEnabled()) return false;
  return !store_.refusesDrops();
}

bool ShelfViews::drop(const QMimeData& data) {
  // Asked again at the moment of the drop, since a drag out may have begun or the setting changed
  // after the view last asked.
  if (!acceptsDrops()) return false;
  return ShelfDrop::handle(ShelfDrop::snapshot(data), store_, added_);
}

void ShelfViews::clear() { store_.clear(); }

void ShelfViews::share() {
  QStringList paths;
  for (const ShelfItem& item : store_.items()) {
    // Items that resolve to no path are left out, so the list can be shorter than the shelf.
    if (auto path = item.resolve()) paths << *path;
  }
  if (desktop_.canShare && desktop_.share) desktop_.share(paths);
}

void ShelfViews::remove(const QString& entryID) { store_.remove(QUuid::fromString(entryID)); }

ShelfTileMenu* ShelfViews::menu(const QString& entryID) {
  // Made without a parent, so it is not deleted along with this object.
  return new ShelfTileMenu(store_, QUuid::fromString(entryID), desktop_);
}

void ShelfViews::dragOut(const QString& entryID, QQuickItem* source) {
  // A fast move reports many positions before the drag starts; a second drag would run
  // inside the first, end at once and take the drag-out state with it.
  if (dragUnderWay_) return;
  dragUnderWay_ = true;
  const QUuid id = QUuid::fromString(entryID);
  QPointer<QQuickItem> guard(source);
  // Put off until the calling event handler has returned, because the drag runs an event loop of
  // its own. The source may be destroyed in between, hence the guarded pointer. The flag is
  // cleared after runDrag() on its early returns too; otherwise no further drag could start.
  QTimer::singleShot(0, this, [this, id, guard] {
    runDrag(id, guard);
    dragUnderWay_ = false;
  });
}

void ShelfViews::runDrag(const QUuid& entryID, QPointer<QQuickItem> source) {
  const auto entry = store_.entry(entryID);
  // The early returns come before beginDragOut(), so they leave no drag-out state behind in the
  // store.
  if (!entry || !source || !source->window()) return;
  const QStringList paths = entry->paths();
  if (paths.isEmpty()) return;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  auto* data = new QMimeData;
  data->setUrls(urls);

  // The press is over as far as the view is concerned: the drag takes the pointer now.
  source->ungrabMouse();
  // Must come before the drag runs: its first events may reach the island's own drop area, which
  // has to refuse them already.
  store_.beginDragOut(entryID);
  // On the heap and kept a while: the program the files were dropped on fetches the data
  // after the drag is over, and X11 serves it from this object.
  auto* drag = new QDrag(this);
  // The drag owns the data from here on, so both live equally long.
  drag->setMimeData(data);
  QList<std::optional<QString>> positions;
  // Items without a file stay in the list as empty places, so the image is given one position for
  // each item of the stack.
  for (const ShelfItem& item : entry->items) positions << item.resolve();
  drag->setPixmap(QPixmap::fromImage(
      ShelfDragImage::image(positions, source->window()->effectiveDevicePixelRatio())));
  drag->setHotSpot(ShelfDragImage::hotSpot());
  QTimer::singleShot(kDragDataLifetimeMs, drag, &QObject::deleteLater);
  // Returns only when the drag is over, while other events go on being handled.
  const Qt::DropAction result = execDrag_(*drag);
  qCInfo(lcShelf) << "Tamberlyn: shelf drag-out ended,"
                  << (result == Qt::CopyAction ? "copied" : "not taken");
  // Called whether or not the files were taken, so that the store can end its tracking soon after
  // the drag instead of waiting for its upper limit.
  store_.dragOutEnded();
}
