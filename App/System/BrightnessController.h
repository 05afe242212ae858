#pragma once

#include <QDBusConnection>

#include "Platform/Logind.h"
#include "Platform/SysfsBacklight.h"
#include "System/LevelController.h"

// The built-in display's brightness: read from the kernel's backlight device and written
// through the user's logind session, so no root is needed. Never writes below raw 1: a
// display at 0 is dark on many machines, which no brightness key should cause.
//
// Without a backlight device, level() and adjust() give nothing, and the keys stay with the
// system. Main thread only.
class BrightnessController final : public LevelController {
  Q_OBJECT

 public:
  BrightnessController(QDBusConnection systemBus, const Clock& clock, Scheduler& scheduler,
                       QString backlightRoot = QStringLiteral("/sys/class/backlight"),
                       QObject* parent = nullptr);

 protected:
  std::optional<Raw> read() const override;
  bool write(int value) override;
  int lowestValue() const override { return 1; }
  bool forgetsOnReadFailure() const override { return true; }

 private:
  SysfsBacklight backlight_;
  LogindSession session_;
};
