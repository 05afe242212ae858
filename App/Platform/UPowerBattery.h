#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

#include "Platform/BatteryReading.h"

// UPower's display device on the system bus: the one combined figure for all the machine's
// batteries that a desktop shows. Its state decides plugged in (charging, fully charged or
// waiting to charge) and charging; an unknown state keeps the plugged-in state last seen,
// which `pluggedInBefore` carries.
//
// Main thread only; calls block for at most a short time-out.
class UPowerBattery : public QObject {
  Q_OBJECT

 public:
  explicit UPowerBattery(QDBusConnection systemBus, QObject* parent = nullptr);

  // UPower owns its name on the bus, or can be started by it.
  bool isAvailable() const;
  // The display device now: one reading when a battery is present, none when not; nothing
  // when UPower does not answer.
  std::optional<std::vector<BatteryReading>> read(bool pluggedInBefore) const;
  // Calls `changed` on the main thread whenever the display device's properties change.
  void watch(std::function<void()> changed);

 private Q_SLOTS:
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);

 private:
  QDBusConnection bus_;
  std::function<void()> changed_;
};
