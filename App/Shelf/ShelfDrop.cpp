#include "Shelf/ShelfDrop.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include "Runtime/MainThread.h"
#include "Runtime/WorkerThreads.h"
#include "Shelf/ShelfFiles.h"
#include "Shelf/ShelfStore.h"

Q_DECLARE_LOGGING_CATEGORY(lcShelf)

namespace {

bool isWebLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Any absolute address that is not a local file: a web page, a mail address, a chat link…
bool isLink(const QUrl& url) { return url.isValid() && !url.scheme().isEmpty(); }

// The drag's text/uri-list; read by hand when Qt's own conversion gives nothing (some X11
// sources deliver the list in a form it does not decode).
QList<QUrl> urlsOf(const QMimeData& data) {
  QList<QUrl> urls = data.urls();
  if (!urls.isEmpty()) return urls;
  for (const QByteArray& line : data.data(QStringLiteral("text/uri-list")).split('\n')) {
    const QByteArray entry = line.trimmed();
    if (entry.isEmpty() || entry.startsWith('#')) continue;
    const QUrl url = QUrl::fromEncoded(entry, QUrl::StrictMode);
    if (url.isValid()) urls << url;
  }
  return urls;
}

// Text of its own, not the text form Qt makes of a URL list.
bool offersText(const QMimeData& data) {
  for (const QString& format : data.formats()) {
    if (format == QLatin1String("text/plain") || format.startsWith(QLatin1String("text/plain;"))) {
      return true;
    }
  }
  return false;
}

QString imageFormat(const QMimeData& data) {
  for (const QString& format : data.formats()) {
    if (format.startsWith(QLatin1String("image/"))) return format;
  }
  return {};
}

// The name for dropped image data: the last path component of its web address when it has a
// fitting one, else "Image" with the type's own extension.
QString imageName(const QString& format, const QList<QUrl>& links) {
  const QMimeType type = QMimeDatabase().mimeTypeForName(format);
  const QString suffix =
      type.preferredSuffix().isEmpty() ? QStringLiteral("png") : type.preferredSuffix();
  for (const QUrl& link : links) {
    const QString name = link.fileName();
    if (!name.isEmpty() && type.suffixes().contains(name.section(QLatin1Char('.'), -1).toLower())) {
      return name;
    }
  }
  return QStringLiteral("Image.") + suffix;
}

// Makes the file for one item in `folder`; the path handed to the store, or empty.
QString writeItem(const ShelfDrop::DropItem& item, const QString& folder) {
  using Kind = ShelfDrop::DropItem::Kind;
  switch (item.kind) {
    case Kind::file:
      return item.path;
    case Kind::image:
      return ShelfFiles::writeUnique(folder, item.name, item.bytes);
    case Kind::link: {
      const QString host = item.link.host(QUrl::FullyEncoded);
      return ShelfFiles::writeUnique(
          folder, (host.isEmpty() ? QStringLiteral("Link") : host) + QStringLiteral(".url"),
          ShelfDrop::shortcutText(item.link));
    }
    case Kind::text:
      return ShelfStore::writeText(folder, item.text);
  }
  return {};
}

// The drops' worker: one at a time, in the order they came, so that a large drop still being
// checked is not overtaken by a later one. Quitting waits for the drops taken to be written
// before main() returns; the pool is never destroyed, so no static destructor waits on it
// while what its tasks use is gone.
QThreadPool& dropQueue() {
  static QThreadPool* const queue = [] {
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(1);
    WorkerThreads::add([pool] { pool->waitForDone(); });
    return pool;
  }();
  return *queue;
}

}  // namespace

namespace ShelfDrop {

bool offersShelfContent(const QMimeData& data) {
  return data.hasUrls() || offersText(data) || !imageFormat(data).isEmpty();
}

QList<DropItem> snapshot(const QMimeData& data) {
  QList<DropItem> items;
  const QString image = imageFormat(data);
  if (data.hasUrls()) {
    QList<QUrl> webLinks;
    qsizetype firstLink = -1;
    for (const QUrl& url : urlsOf(data)) {
      if (url.isLocalFile()) {
        if (!url.toLocalFile().isEmpty()) items << DropItem{.path = url.toLocalFile()};
      } else if (isLink(url)) {
        if (firstLink < 0) firstLink = items.size();
        if (isWebLink(url)) webLinks << url;
        items << DropItem{.kind = DropItem::Kind::link, .link = url};
      }
    }
    if (!webLinks.isEmpty() && !image.isEmpty()) {
      // A picture dragged from a web page offers its address too: the picture is wanted, in
      // the place of its links.
      items.removeIf([](const DropItem& item) { return item.kind == DropItem::Kind::link; });
      items.insert(std::min(firstLink, items.size()),
                   DropItem{.kind = DropItem::Kind::image,
                            .bytes = data.data(image),
                            .name = imageName(image, webLinks)});
    }
    if (!items.isEmpty()) return items;
  }
  if (!image.isEmpty()) {
    const QByteArray bytes = data.data(image);
    if (!bytes.isEmpty()) {
      return {
          DropItem{.kind = DropItem::Kind::image, .bytes = bytes, .name = imageName(image, {})}};
    }
  }
  if (offersText(data) && !data.text().isEmpty()) {
    return {DropItem{.kind = DropItem::Kind::text, .text = data.text()}};
  }
  return items;
}

bool handle(QList<DropItem> items, ShelfStore& shelf, std::function<void(int)> added) {
  if (shelf.refusesDrops() || items.isEmpty()) return false;
  const QString folder = shelf.folder();
  QPointer<ShelfStore> store(&shelf);
  // One task per drop writes its files in drop order, so names asked for by two items of the
  // same drop are told apart by the exclusive creation alone.
  dropQueue().start(
      [items = std::move(items), folder, store, added = std::move(added)] {
        QStringList paths, written;
        int failed = 0;
        for (const DropItem& item : items) {
          const QString path = writeItem(item, folder);
          if (path.isEmpty()) {
            ++failed;
            continue;
          }
          paths << path;
          if (item.kind != DropItem::Kind::file) written << path;
        }
        // Looking the files up is the slow part of a large drop: done here, not on the main
        // thread.
        const QList<ShelfStore::Candidate> checked = ShelfStore::check(paths, written);
        postToMain([paths, checked, failed, store, added] {
          if (failed > 0) {
            // Something the user dropped could not be kept: say so rather than lose it quietly.
            qCWarning(lcShelf) << "Tamberlyn:" << failed << "dropped item(s) could not be saved";
            QApplication::beep();
          }
          if (checked.size() < paths.size()) {
            qCInfo(lcShelf) << "Tamberlyn:" << paths.size() - checked.size()
                            << "dropped file(s) no longer exist";
          }
          if (!store || checked.isEmpty()) return;
          // Files already on the shelf are not added again, but the message counts them:
          // the drop was taken. Files that no longer exist are not counted: nothing was taken.
          store->addChecked(checked, true);
          if (added) added(int(checked.size()));
        });
      });
  return true;
}

QByteArray shortcutText(const QUrl& link) {
  return "[InternetShortcut]\nURL=" + link.toString(QUrl::FullyEncoded).toUtf8() + "\n";
}

QUrl shortcutLink(const QByteArray& text) {
  const QList<QByteArray> lines = text.split('\n');
  if (lines.isEmpty() || lines.first().trimmed() != "[InternetShortcut]") return {};
  for (const QByteArray& line : lines) {
    if (line.startsWith("URL=")) {
      const QUrl url(QString::fromUtf8(line.mid(4).trimmed()), QUrl::StrictMode);
      return isWebLink(url) ? url : QUrl();
    }
  }
  return {};
}

}  // namespace ShelfDrop
