#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "Notch/NotchGeometry.h"

// The screens the islands can stand on. Main thread only.
class ScreenSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Every screen, in the platform's order.
  virtual QList<ScreenInfo> screens() const = 0;
  // The platform's primary screen; none when there is no screen.
  virtual std::optional<ScreenInfo> primaryScreen() const = 0;

 Q_SIGNALS:
  // A screen came or went, or one changed its size, place or reserved areas.
  void screensChanged();
};

// The application's screens through QGuiApplication.
class QtScreenSource final : public ScreenSource {
  Q_OBJECT

 public:
  explicit QtScreenSource(QObject* parent = nullptr);

  QList<ScreenInfo> screens() const override;
  std::optional<ScreenInfo> primaryScreen() const override;

 private:
  void watch(QScreen* screen);
};
