#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QString>

// What the device glyph and the battery ring draw, decided here so that views only bind:
// the ring's colour (red at 20 % or less, green above), its label and its filled fraction.
class DeviceGlyphs : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE static QColor ringColor(int level);
  // The level as a whole number, without a percent sign.
  Q_INVOKABLE static QString ringLabel(int level);
  // 0...1.
  Q_INVOKABLE static double ringFraction(int level);
};
