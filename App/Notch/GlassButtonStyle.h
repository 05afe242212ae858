#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>

// The one button style of the island and its windows: a capsule 26 points high whose fill,
// label colour and border follow the button's kind and hover state. GlassButton.qml draws it
// and reads every colour and measure here. Pressing changes only the scale; a disabled
// button is drawn whole at a lower opacity. Constant; any thread.
class GlassButtonStyle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(qreal height READ height CONSTANT)
  Q_PROPERTY(qreal horizontalPadding READ horizontalPadding CONSTANT)
  Q_PROPERTY(int labelPixelSize READ labelPixelSize CONSTANT)
  Q_PROPERTY(qreal borderWidth READ borderWidth CONSTANT)
  Q_PROPERTY(qreal pressedScale READ pressedScale CONSTANT)
  Q_PROPERTY(qreal disabledOpacity READ disabledOpacity CONSTANT)

 public:
  enum Kind { Normal, Prominent, Destructive };
  Q_ENUM(Kind)

  explicit GlassButtonStyle(QObject* parent = nullptr) : QObject(parent) {}

  static constexpr qreal kHeight = 26;
  static constexpr qreal kHorizontalPadding = 12;
  // 11.5 points, rounded to whole pixels as Qt Quick sizes text.
  static constexpr int kLabelPixelSize = 12;
  static constexpr qreal kBorderWidth = 0.5;
  static constexpr qreal kPressedScale = 0.97;
  static constexpr qreal kDisabledOpacity = 0.45;
  qreal height() const { return kHeight; }
  qreal horizontalPadding() const { return kHorizontalPadding; }
  int labelPixelSize() const { return kLabelPixelSize; }
  qreal borderWidth() const { return kBorderWidth; }
  qreal pressedScale() const { return kPressedScale; }
  qreal disabledOpacity() const { return kDisabledOpacity; }

  // The capsule's fill. `tint` is a prominent button's colour (white for every button now).
  Q_INVOKABLE static QColor background(GlassButtonStyle::Kind kind, bool hovered,
                                       const QColor& tint);
  // The label's colour: text and symbols.
  Q_INVOKABLE static QColor foreground(GlassButtonStyle::Kind kind);
  // The hairline drawn inside the capsule's edge; transparent for prominent and destructive.
  Q_INVOKABLE static QColor border(GlassButtonStyle::Kind kind);
};
