#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include "Shelf/ShelfConverter.h"
#include "Shelf/ShelfItem.h"

class ShelfStore;

// The context menu of one shelf tile, built for the entry as it is when the menu opens, and its
// actions. Rows, in order: "Split", a divider and "Open All" for a stack ("Open" for a single
// file), "Show in Folder", "Share…" (only where e-mail with attachments is possible), "Copy", a
// divider, the "Convert to" submenu when there are conversions, "Combine into PDF" when the
// files are two or more images, "Compress to ZIP", a divider, and "Remove" or "Remove Stack".
// Every action takes the entry's files afresh when it runs. Main thread only.
class ShelfTileMenu : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the shelf's views")
  // Each row: {"kind": "action" | "divider" | "submenu", "title": …, "action": …}.
  Q_PROPERTY(QVariantList rows READ rows CONSTANT)
  // The titles of the "Convert to" submenu, in order.
  Q_PROPERTY(QStringList conversions READ conversionTitles CONSTANT)

 public:
  // How the menu reaches the desktop; tests record instead.
  struct Desktop {
    std::function<void(const QUrl&)> open;                 // a file, or an http(s) link
    std::function<void(const QStringList&)> showInFolder;  // select these files
    std::function<void(const QStringList&)> share;         // e-mail with these attached
    bool canShare = false;
  };

  ShelfTileMenu(ShelfStore& store, QUuid entryID, Desktop desktop, QObject* parent = nullptr);

  QVariantList rows() const { return rows_; }
  QStringList conversionTitles() const;
  QList<ShelfConverter::Conversion> conversions() const { return conversions_; }
  // The titles of the rows, dividers as "-": what a test reads the menu by.
  QStringList titles() const;

  // Runs the row's action ("split", "open", "openAll", "showInFolder", "share", "copy",
  // "combinePDF", "zip", "remove"); unknown names do nothing.
  Q_INVOKABLE void trigger(const QString& action);
  // Runs the conversion at `index` of the submenu.
  Q_INVOKABLE void convert(int index);

  // Puts these files on the clipboard as text/uri-list, the file managers' copy format
  // (x-special/gnome-copied-files) and plain paths; an empty list leaves it empty.
  static void copyToClipboard(const QStringList& paths);
  // Opens a file: an internet-shortcut file opens its link, only when it is http or https.
  static void openFile(const QString& path, const std::function<void(const QUrl&)>& open);

 private:
  QStringList paths() const;

  ShelfStore& store_;
  const QUuid entryID_;
  const Desktop desktop_;
  QVariantList rows_;
  QList<ShelfConverter::Conversion> conversions_;
};
