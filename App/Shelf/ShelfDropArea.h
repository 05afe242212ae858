#pragma once

#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

class ShelfViews;

// The island's drop target: takes drags that carry files, links, images or text over its
// whole area, tells the island while one hovers (`targeted`), and hands a drop to the shelf.
// While the shelf takes no drops (switched off, or its own drag-out is recent) a drag is
// refused as it enters and moves, so the source never sees a copy that does not happen.
// A drop is always taken as a copy, never as a move (a move would let the source delete the
// file the shelf only points to). `dropped` follows every accepted drop, so that the island
// opens its shelf tab. Main thread only.
class ShelfDropArea : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ShelfViews* views READ views WRITE setViews NOTIFY viewsChanged)
  Q_PROPERTY(bool targeted READ targeted NOTIFY targetedChanged)

 public:
  explicit ShelfDropArea(QQuickItem* parent = nullptr);

  ShelfViews* views() const { return views_; }
  void setViews(ShelfViews* views);
  bool targeted() const { return targeted_; }

 Q_SIGNALS:
  void viewsChanged();
  void targetedChanged();
  void dropped();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void setTargeted(bool targeted);
  // Accepts the hovering drag as a copy, or refuses it while the shelf takes no drops.
  void answer(QDragMoveEvent* event);

  ShelfViews* views_ = nullptr;
  bool targeted_ = false;
  bool offered_ = false;         // the hovering drag carries something the shelf takes
  bool refusalLogged_ = false;   // once per drag
};
