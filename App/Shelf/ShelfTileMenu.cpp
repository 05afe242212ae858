/*
 * Builds the context menu of a shelf tile as a list of maps for the view and carries out the row
 * that is chosen. The constructor reads the entry once and fixes the rows and the conversions;
 * trigger() and convert() keep only its ID and ask the store for the paths again. The action names
 * put into the rows must match the branches in trigger(). Opening, showing and sharing go through
 * the callbacks of `desktop_`, conversions through ShelfConverter, and splitting and removing
 * through the store.
 */
#include "Shelf/ShelfTileMenu.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "Platform/RegularFile.h"
#include "Shelf/ShelfDrop.h"
#include "Shelf/ShelfStore.h"

namespace {

// Every row has all three keys, with empty strings for those it does not use, so the view can read
// any of them without checking.
QVariantMap row(const QString& kind, const QString& title = {}, const QString& action = {}) {
  return {{QStringLiteral("kind"), kind},
          {QStringLiteral("title"), title},
          {QStringLiteral("action"), action}};
}

// In bytes; bounds what is asked of a .url file, whatever its real size.
constexpr qint64 kShortcutReadLimit = 64 * 1024;

}  // namespace

ShelfTileMenu::ShelfTileMenu(ShelfStore& store, QUuid entryID, Desktop desktop, QObject* parent)
    : QObject(parent), store_(store), entryID_(entryID), desktop_(std::move(desktop)) {
  const auto entry = store_.entry(entryID_);
  // An entry that has gone by now leaves the menu without rows.
  if (!entry) return;
  const qsizetype n = entry->items.size();
  const QStringList files = entry->paths();
  const QString divider = QStringLiteral("divider");
  const QString action = QStringLiteral("action");
  if (n >= 2) {
    rows_ << row(action, QStringLiteral("Split"), QStringLiteral("split")) << row(divider)
          << row(action, QStringLiteral("Open All"), QStringLiteral("openAll"));
  } else {
    rows_ << row(action, QStringLiteral("Open"), QStringLiteral("open"));
  }
  rows_ << row(action, QStringLiteral("Show in Folder"), QStringLiteral("showInFolder"));
  if (desktop_.canShare) rows_ << row(action, QStringLiteral("Share…"), QStringLiteral("share"));
  rows_ << row(action, QStringLiteral("Copy"), QStringLiteral("copy")) << row(divider);
  conversions_ = ShelfConverter::formats(files);
  // This row carries no action: the choice comes back to convert() as an index into
  // `conversions_`, so conversionTitles() must keep the same order.
  if (!conversions_.isEmpty())
    rows_ << row(QStringLiteral("submenu"), QStringLiteral("Convert to"));
  if (ShelfConverter::canCombine(files)) {
    rows_ << row(action, QStringLiteral("Combine into PDF"), QStringLiteral("combinePDF"));
  }
  rows_ << row(action, QStringLiteral("Compress to ZIP"), QStringLiteral("zip")) << row(divider)
        << row(action, n >= 2 ? QStringLiteral("Remove Stack") : QStringLiteral("Remove"),
               QStringLiteral("remove"));
}

QStringList ShelfTileMenu::conversionTitles() const {
  QStringList titles;
  for (const auto& conversion : conversions_) titles << conversion.title();
  return titles;
}

QStringList ShelfTileMenu::titles() const {
  QStringList result;
  for (const QVariant& value : rows_) {
    const QVariantMap map = value.toMap();
    result << (map.value(QStringLiteral("kind")) == QLatin1String("divider")
                   ? QStringLiteral("-")
                   : map.value(QStringLiteral("title")).toString());
  }
  return result;
}

QStringList ShelfTileMenu::paths() const {
  const auto entry = store_.entry(entryID_);
  return entry ? entry->paths() : QStringList();
}

void ShelfTileMenu::trigger(const QString& action) {
  using ShelfConverter::Conversion;
  if (action == QLatin1String("split")) {
    store_.split(entryID_);
  } else if (action == QLatin1String("open") || action == QLatin1String("openAll")) {
    if (!desktop_.open) return;
    for (const QString& path : paths()) openFile(path, desktop_.open);
  } else if (action == QLatin1String("showInFolder")) {
    if (desktop_.showInFolder) desktop_.showInFolder(paths());
  } else if (action == QLatin1String("share")) {
    // Checked again although the row is left out without it, because the action can be triggered
    // by name.
    if (desktop_.share && desktop_.canShare) desktop_.share(paths());
  } else if (action == QLatin1String("copy")) {
    copyToClipboard(paths());
  } else if (action == QLatin1String("combinePDF")) {
    ShelfConverter::run(Conversion{Conversion::Kind::combinePDF, {}}, paths(), store_);
  } else if (action == QLatin1String("zip")) {
    ShelfConverter::run(Conversion{Conversion::Kind::zip, {}}, paths(), store_);
  } else if (action == QLatin1String("remove")) {
    store_.remove(entryID_);
  }
}

void ShelfTileMenu::convert(int index) {
  // The index comes from the view; one outside the list is ignored.
  if (index < 0 || index >= conversions_.size()) return;
  ShelfConverter::run(conversions_.at(index), paths(), store_);
}

void ShelfTileMenu::copyToClipboard(const QStringList& paths) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (paths.isEmpty()) {
    clipboard->clear();
    return;
  }
  // The clipboard takes ownership in setMimeData(), so this is not deleted here.
  auto* data = new QMimeData;
  QList<QUrl> urls;
  QByteArray copied = "copy";
  for (const QString& path : paths) {
    const QUrl url = QUrl::fromLocalFile(path);
    urls << url;
    copied += '\n' + url.toEncoded();
  }
  data->setUrls(urls);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
  data->setText(paths.join(QLatin1Char('\n')));
  clipboard->setMimeData(data);
}

void ShelfTileMenu::openFile(const QString& path, const std::function<void(const QUrl&)>& open) {
  if (path.endsWith(QLatin1String(".url"), Qt::CaseInsensitive)) {
    // Read without waiting: a pipe or a device named like a shortcut is never opened here.
    const RegularFile::ReadResult file = RegularFile::readHead(path, kShortcutReadLimit);
    // A file that was not read, or that lacks the shortcut header, falls through to the end and is
    // opened like any other file.
    if (file.status == RegularFile::Status::read) {
      const QByteArray& head = file.bytes;
      if (head.startsWith("[InternetShortcut]")) {
        // A link written by someone else: opened only when it is a web address.
        const QUrl link = ShelfDrop::shortcutLink(head);
        if (link.isValid()) open(link);
        // Returns even when the link was refused. Going on would hand the shortcut file itself to
        // the desktop, which might follow the link after all.
        return;
      }
    }
  }
  open(QUrl::fromLocalFile(path));
}
