#pragma once

#include <QDBusConnection>

#include "Platform/Logind.h"
#include "Platform/SysfsBacklight.h"
#include "System/LevelController.h"

// The built-in display's brightness: read from the kernel's backlight device and written
// through the user's logind session, so no root is needed. Never writes below raw 1: a
// display at 0 is dark on many machines, which no brightness key should cause.
//
// Without a backlight device, level() and adjust() give nothing, nothing is polled, and the
// keys stay with the system. Without logind on the bus, or after logind refused a write, canWrite() is false
// (the keys stay with the system) until logind's name gets a new owner. Main thread only.
class BrightnessController final : public LevelController {
  Q_OBJECT

 public:
  BrightnessController(QDBusConnection systemBus, const Clock& clock, Scheduler& scheduler,
                       QString backlightRoot = QStringLiteral("/sys/class/backlight"),
                       QObject* parent = nullptr);

  bool canWrite() override;
  // Polls only when a backlight device exists now: a desktop display has none, and none
  // appears while the system runs.
  void schedulePoll(double seconds) override;

 protected:
  std::optional<Raw> read() const override;
  bool write(int value) override;
  int lowestValue() const override { return 1; }
  bool forgetsOnReadFailure() const override { return true; }

 private:
  void setWriterPresent(bool present);

  SysfsBacklight backlight_;
  LogindSession session_;
  bool writerPresent_ = false;  // logind owns its name (asked without blocking, then followed)
};
