#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <functional>

#include "Shelf/ShelfEntriesModel.h"
#include "Shelf/ShelfTileMenu.h"

class QDrag;
class QMimeData;
class QQuickItem;
class Preferences;
class ShelfStore;

// What the island's shelf tab and drop target work with: the tiles, Share and Clear, each
// tile's menu and drag-out, and the island's drops. Main thread only.
class ShelfViews : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made for each island by its views")
  Q_PROPERTY(ShelfEntriesModel* entries READ entries CONSTANT)
  Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
  // Share is offered (e-mail with attachments exists here).
  Q_PROPERTY(bool canShare READ canShare CONSTANT)

 public:
  struct Sources {
    Preferences* prefs = nullptr;  // null: the shelf counts as switched on
    // Shows the "added" message with the number of items really added.
    std::function<void(int)> added;
    ShelfTileMenu::Desktop desktop;  // empty members: the desktop's own
    // Runs a drag until its drop; empty: QDrag::exec, copying only.
    std::function<Qt::DropAction(QDrag&)> execDrag;
  };

  ShelfViews(ShelfStore& store, Sources sources, QObject* parent = nullptr);

  ShelfEntriesModel* entries() const { return entries_; }
  bool empty() const;
  bool canShare() const { return desktop_.canShare; }
  ShelfStore& store() const { return store_; }

  // A drop on the island: refused (false) while the shelf is switched off or its own
  // drag-out began less than 20 s ago, or when the drag carries nothing the shelf takes;
  // otherwise the data is read now and the files are added shortly.
  bool drop(const QMimeData& data);
  // Whether a drag over the island may be taken now: the shelf is on and its own drag-out is
  // not recent. Asked while the drag hovers, so that a refused drop never looks like a copy.
  bool acceptsDrops() const;

  Q_INVOKABLE void clear();
  // E-mails every file of the shelf that still exists, newest first.
  Q_INVOKABLE void share();
  Q_INVOKABLE void remove(const QString& entryID);
  // The tile's menu as it is now; owned by the caller (QML).
  Q_INVOKABLE ShelfTileMenu* menu(const QString& entryID);
  // Drags the entry's files out of the island from `source`'s window, as a copy; starts on the
  // next turn of the event loop, so that the caller's press handling finishes first. Ignored
  // while a drag is waiting to start or under way.
  Q_INVOKABLE void dragOut(const QString& entryID, QQuickItem* source);

  // The desktop's own ways to open, reveal and share files.
  static ShelfTileMenu::Desktop desktop();

 Q_SIGNALS:
  void emptyChanged();

 private:
  void runDrag(const QUuid& entryID, QPointer<QQuickItem> source);

  ShelfStore& store_;
  Preferences* const prefs_;
  const std::function<void(int)> added_;
  const ShelfTileMenu::Desktop desktop_;
  const std::function<Qt::DropAction(QDrag&)> execDrag_;
  ShelfEntriesModel* entries_;  // child
  bool empty_ = true;
  bool dragUnderWay_ = false;  // from dragOut() until its drag is over
};
