#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QMimeData;
class ShelfStore;

// Turns what is dropped on the island into files on the shelf. A dropped file stays where it
// is; an image, a web link or a item of text becomes a new file in the shelf's own folder.
//
// The drag's data is only there while the drop is delivered (X11 fetches it from the source on
// demand), so snapshot() reads everything at once on the main thread; handle() then writes the
// new files on a worker thread and adds them on the main thread.
namespace ShelfDrop {

// The MIME types the island accepts a drag for.
bool offersShelfContent(const QMimeData& data);

// One thing the drop carried, in drop order.
struct DropItem {
  enum class Kind { file, link, image, text };
  Kind kind = Kind::file;
  QString path;      // file: a local path
  QUrl link;         // link: an absolute address of any scheme but file
  QByteArray bytes;  // image: the encoded image
  QString name;      // image: the file name to use
  QString text;      // text
};

// What the drop offers, read now, in the drag's order: each local text/uri-list entry is a
// file and every other absolute address a link (made into a shortcut file), unless the drag
// also offers image data along with a web address (a picture dragged from a web page), in
// which case the one image is kept in the links' place; without any URL, image/* data is an
// image and text/plain a text.
QList<DropItem> snapshot(const QMimeData& data);

// Hands the items to `shelf`: refused (false, nothing written, no call back) while the shelf's
// own drag-out is recent or when there are no items. Otherwise writes the new files off the
// main thread, then adds every path at once (stacked) on the main thread and calls `added` with
// the number of files handed to the shelf (those already on it included, those that no longer
// exist left out), when there are any.
bool handle(QList<DropItem> items, ShelfStore& shelf, std::function<void(int)> added);

// The text of an internet-shortcut file for `link`.
QByteArray shortcutText(const QUrl& link);
// The link of an internet-shortcut file's text, when it is an http or https address.
QUrl shortcutLink(const QByteArray& text);

}  // namespace ShelfDrop
