#pragma once

#include <QString>
#include <optional>

// The backlight of the built-in display as the kernel lists it under /sys/class/backlight:
// the first device of type "firmware", else "platform", else "raw" (by name within a type),
// which is the order in which a desktop should prefer them. Nothing is cached: each call
// looks again, so a device that comes or goes needs no notification.
//
// Any thread; reads files only.
class SysfsBacklight {
 public:
  struct Reading {
    QString name;  // the device's folder name, e.g. "intel_backlight"
    int value = 0;
    int max = 0;  // 1 or more
  };

  explicit SysfsBacklight(QString root = QStringLiteral("/sys/class/backlight"));

  // The preferred device and its brightness, or nothing when there is none or it cannot be
  // read (a missing or unreadable file, a maximum below 1).
  std::optional<Reading> read() const;

 private:
  const QString root_;
};
