#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "Platform/BatteryReading.h"

// The machine's batteries as the kernel lists them under /sys/class/power_supply, for when
// UPower is not running: every supply of type "Battery" that powers the system (not the
// "Device" scope of a mouse or headset), in name order. Plugged in: a mains or USB supply is
// online, or the battery says it is charging or full. The time left comes from the battery's
// own estimate when it has one.
//
// Any thread; reads files only.
class SysfsPowerSupply {
 public:
  explicit SysfsPowerSupply(QString root = QStringLiteral("/sys/class/power_supply"));

  // The batteries now (empty when there are none); nothing when the folder is missing.
  std::optional<std::vector<BatteryReading>> read() const;

 private:
  const QString root_;
};
