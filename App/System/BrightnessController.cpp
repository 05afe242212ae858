#include "System/BrightnessController.h"

BrightnessController::BrightnessController(QDBusConnection systemBus, const Clock& clock,
                                           Scheduler& scheduler, QString backlightRoot,
                                           QObject* parent)
    : LevelController(clock, scheduler, parent),
      backlight_(std::move(backlightRoot)),
      session_(std::move(systemBus)) {}

std::optional<LevelController::Raw> BrightnessController::read() const {
  const auto reading = backlight_.read();
  if (!reading) return std::nullopt;
  return Raw{reading->value, reading->max};
}

bool BrightnessController::write(int value) {
  // Looked up again: the device read a moment ago is the one to write.
  const auto reading = backlight_.read();
  if (!reading) return false;
  return session_.setBrightness(QStringLiteral("backlight"), reading->name, quint32(value));
}
