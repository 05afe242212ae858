#pragma once

#include <QtQml/qqmlregistration.h>

#include <QQuickPaintedItem>

// The island's surface in one painted item: the open island's shadow (a few widening, fading
// copies of the outline below it), the glass style's tint and top-to-bottom shade, and the
// black fill. The item reaches `sideMargin` beyond the island on each side and `bottomMargin`
// below it, where the shadow falls; the island's outline fills the rest.
//
// Painted once per change into an image that the renderer then only copies: the software
// renderer would otherwise fill every one of these shapes again whenever anything over the
// island repaints (a scrolling list, a ticking indicator). Main thread.
class IslandBackdrop : public QQuickPaintedItem {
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

  explicit IslandBackdrop(QQuickItem* parent = nullptr);

  void paint(QPainter* painter) override;

  double topRadius() const { return topRadius_; }
  void setTopRadius(double value);
  double bottomRadius() const { return bottomRadius_; }
  void setBottomRadius(double value);
  bool isOpen() const { return open_; }
  void setOpen(bool value);
  bool glass() const { return glass_; }
  void setGlass(bool value);
  // The share of the island's height that the notch takes; the glass shade stays black there.
  double notchFraction() const { return notchFraction_; }
  void setNotchFraction(double value);
  double sideMargin() const { return kSideMargin; }
  double bottomMargin() const { return kBottomMargin; }

 Q_SIGNALS:
  void lookChanged();

 private:
  template <typename T>
  void change(T& field, T value);

  double topRadius_ = 6;
  double bottomRadius_ = 10;
  bool open_ = false;
  bool glass_ = false;
  double notchFraction_ = 1;
};
