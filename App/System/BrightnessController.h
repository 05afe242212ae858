#pragma once

#include <QDBusConnection>
#include <memory>

#include "Platform/Logind.h"
#include "Platform/SysfsBacklight.h"
#include "System/LevelController.h"

class ScheduledWork;

// The built-in display's brightness: read from the kernel's backlight device and written
// through the user's logind session, so no root is needed. Never writes below raw 1: a
// display at 0 is dark on many machines, which no brightness key should cause.
//
// Without a backlight device, level() and adjust() give nothing, nothing is polled, and the
// keys stay with the system. Without logind on the bus canWrite() is false (the keys stay with
// the system) until logind's name gets an owner. After logind refused a write, or answered too
// late, it is false too, until logind's name changes hands or a write of the level as it
// stands, tried again after 10 s, then after twice as long each time up to 10 min, is
// answered. Main thread only.
class BrightnessController final : public LevelController {
  Q_OBJECT

 public:
  BrightnessController(QDBusConnection systemBus, const Clock& clock, Scheduler& scheduler,
                       QString backlightRoot = QStringLiteral("/sys/class/backlight"),
                       QObject* parent = nullptr);
  ~BrightnessController() override;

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
  // A write refused: the keys go back to the system, and logind is asked again later.
  void refused();
  // Writes the level as it stands, to learn whether logind takes writes again.
  void tryAgain();

  SysfsBacklight backlight_;
  LogindSession session_;
  bool writerPresent_ = false;  // logind owns its name (asked without blocking, then followed)
  Scheduler& scheduler_;
  std::shared_ptr<ScheduledWork> retry_;
  double retryDelay_;
};
