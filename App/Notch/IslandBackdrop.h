#pragma once

#include <QtQml/qqmlregistration.h>

#include <QImage>
#include <QQuickItem>
#include <QSizeF>
#include <vector>

class QPainter;

// The island's surface in one item: the open island's shadow (a few widening, fading copies
// of the outline below it), the glass style's tint and top-to-bottom shade, and the black
// fill. The item reaches `sideMargin` beyond the island on each side and `bottomMargin` below
// it, where the shadow falls; the island's outline fills the rest.
//
// Drawn as three pictures: the two ends, where the curves are, and one column of pixels
// from the middle stretched across the width between them, since nothing there changes from
// left to right. The pictures are painted once per change and the renderer then only copies
// them: the software renderer would otherwise fill every one of these shapes again whenever
// anything over the island repaints (a scrolling list, a ticking indicator). While the island
// grows, a frame paints the narrow ends and one column instead of the whole island. Main
// thread; the pictures are made in updatePaintNode, while the main thread waits for the
// scene graph's synchronisation.
class IslandBackdrop : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double topRadius READ topRadius WRITE setTopRadius NOTIFY lookChanged)
  Q_PROPERTY(double bottomRadius READ bottomRadius WRITE setBottomRadius NOTIFY lookChanged)
  Q_PROPERTY(bool isOpen READ isOpen WRITE setOpen NOTIFY lookChanged)
  Q_PROPERTY(bool glass READ glass WRITE setGlass NOTIFY lookChanged)
  Q_PROPERTY(double notchFraction READ notchFraction WRITE setNotchFraction NOTIFY lookChanged)
  Q_PROPERTY(double sideMargin READ sideMargin CONSTANT)
  Q_PROPERTY(double bottomMargin READ bottomMargin CONSTANT)

 public:
  // The shadow's layers: the i-th (from 1) lies 3i points wider on each side, starts 8 - 2i
  // points below the island's top, is 6i points taller and black at 12.5 % / i.
  static constexpr int kShadowLayers = 4;
  static constexpr double kSideMargin = 3.0 * kShadowLayers;
  static constexpr double kBottomMargin = 8.0 + 4.0 * kShadowLayers;

  // What the backdrop looks like, apart from its size.
  struct Look {
    double topRadius = 6;
    double bottomRadius = 10;
    bool open = false;
    bool glass = false;
    double notchFraction = 1;
  };

  // One of the pictures, in device pixels from the item's left edge: `width` columns from
  // `start`, stretched to `stretchedTo` columns when the picture is the middle column.
  struct Piece {
    int start = 0;
    int width = 0;
    int stretchedTo = 0;
    bool operator==(const Piece&) const = default;
  };

  explicit IslandBackdrop(QQuickItem* parent = nullptr);

  // Paints the whole backdrop of `size` points with its top left at the painter's origin.
  static void paint(QPainter* painter, QSizeF size, const Look& look);
  // How the backdrop of `size` points splits into pictures at `devicePixelRatio`: both ends
  // hold every curve of the outline and its shadow, and end on whole device pixels, so that
  // the pieces meet without a seam. A backdrop too narrow for a middle is one picture.
  static std::vector<Piece> pieces(QSizeF size, double devicePixelRatio, const Look& look);

  double topRadius() const { return look_.topRadius; }
  void setTopRadius(double value);
  double bottomRadius() const { return look_.bottomRadius; }
  void setBottomRadius(double value);
  bool isOpen() const { return look_.open; }
  void setOpen(bool value);
  bool glass() const { return look_.glass; }
  void setGlass(bool value);
  // The share of the island's height that the notch takes; the glass shade stays black there.
  double notchFraction() const { return look_.notchFraction; }
  void setNotchFraction(double value);
  double sideMargin() const { return kSideMargin; }
  double bottomMargin() const { return kBottomMargin; }

 Q_SIGNALS:
  void lookChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  template <typename T>
  void change(T& field, T value);
  // The picture of `piece`: the backdrop painted `piece.start` device pixels to the left.
  QImage paintPiece(const Piece& piece, double devicePixelRatio) const;

  Look look_;
};
