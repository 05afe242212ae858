#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/BatteryReading.h"
#include "Runtime/RetryBackoff.h"

class CoalescedDBusCall;
class ScheduledWork;
class Scheduler;

// UPower's display device on the system bus: the one combined figure for all the machine's
// batteries that a desktop shows. Its state decides plugged in (charging, fully charged or
// waiting to charge) and charging; an unknown state keeps the plugged-in state last seen,
// which `pluggedInBefore` carries.
//
// Nothing waits on UPower: the display device is read with one call in flight at most, and a
// burst of change signals while it is out makes one more read, not one per signal. A read that
// UPower leaves unanswered (hung, busy) or answers with an error is made again, at growing
// intervals, until one is answered; one that finds no UPower on the bus waits for it to come.
// Main thread only; the scheduler must outlive the object.
class UPowerBattery : public QObject {
  Q_OBJECT

 public:
  UPowerBattery(QDBusConnection systemBus, Scheduler& scheduler, QObject* parent = nullptr);
  ~UPowerBattery() override;

  // UPower owns its name on the bus, or can be started by it (asks the bus, not UPower).
  bool isAvailable() const;
  // Reads the display device now, and again whenever its properties change or UPower starts
  // (again, or for the first time); `answered` gets the device's properties each time UPower
  // answers. Unanswered reads give nothing.
  void watch(std::function<void(const QVariantMap& properties)> answered);
  // The display device's properties as readings: one when it stands for the machine's own
  // batteries and one is present, none otherwise (a UPS among them). Pure.
  static std::vector<BatteryReading> readingsOf(const QVariantMap& properties,
                                                bool pluggedInBefore);

 private Q_SLOTS:
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);

 private:
  void readAgainLater();
  void cancelReadAgain();

  QDBusConnection bus_;
  Scheduler& scheduler_;
  CoalescedDBusCall* read_ = nullptr;  // child, made by watch()
  RetryBackoff readBackoff_;
  std::shared_ptr<ScheduledWork> readAgain_;
};
