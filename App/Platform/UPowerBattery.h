#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

#include "Platform/BatteryReading.h"

class CoalescedDBusCall;

// UPower's display device on the system bus: the one combined figure for all the machine's
// batteries that a desktop shows. Its state decides plugged in (charging, fully charged or
// waiting to charge) and charging; an unknown state keeps the plugged-in state last seen,
// which `pluggedInBefore` carries.
//
// Nothing waits on UPower: the display device is read with one call in flight at most, and a
// burst of change signals while it is out makes one more read, not one per signal.
// Main thread only.
class UPowerBattery : public QObject {
  Q_OBJECT

 public:
  explicit UPowerBattery(QDBusConnection systemBus, QObject* parent = nullptr);

  // UPower owns its name on the bus, or can be started by it (asks the bus, not UPower).
  bool isAvailable() const;
  // Reads the display device now, and again whenever its properties change or UPower starts
  // again; `answered` gets the device's properties each time UPower answers. Unanswered reads
  // give nothing.
  void watch(std::function<void(const QVariantMap& properties)> answered);
  // The display device's properties as readings: one when it stands for the machine's own
  // batteries and one is present, none otherwise (a UPS among them). Pure.
  static std::vector<BatteryReading> readingsOf(const QVariantMap& properties,
                                                bool pluggedInBefore);

 private Q_SLOTS:
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);

 private:
  QDBusConnection bus_;
  CoalescedDBusCall* read_ = nullptr;  // child, made by watch()
};
