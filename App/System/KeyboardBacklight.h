#pragma once

#include <QDBusConnection>

#include "System/LevelController.h"

// The keyboard light through UPower's KbdBacklight object on the system bus. Besides the
// timer, UPower's BrightnessChanged signal runs a poll at once, so a change made with the
// keyboard's own key is seen without waiting for the next tick.
//
// Without UPower or without a keyboard light (no answer, or a maximum below 1), isPresent()
// is false, level() and adjust() give nothing, and the keys stay with the system.
// Main thread only.
class KeyboardBacklight final : public LevelController {
  Q_OBJECT

 public:
  KeyboardBacklight(QDBusConnection systemBus, const Clock& clock, Scheduler& scheduler,
                    QObject* parent = nullptr);

 protected:
  std::optional<Raw> read() const override;
  bool write(int value) override;
  void startWatching() override;

 private Q_SLOTS:
  void brightnessChanged(int value);

 private:
  std::optional<int> callInt(const QString& method) const;

  QDBusConnection bus_;
};
