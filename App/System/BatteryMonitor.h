#pragma once

#include <QDBusConnection>
#include <QObject>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "Platform/PowerProfiles.h"
#include "Platform/SysfsPowerSupply.h"
#include "Platform/UPowerBattery.h"
#include "Services/MediaServices.h"
#include "Platform/BatteryReading.h"

class ScheduledWork;
class Scheduler;

// The machine's internal battery: its state for views, and the charge events the model turns
// into island messages (low at 20, 10 and 5 percent, plugged in, unplugged, fully charged).
//
// Readings come from UPower's display device whenever its properties change; without UPower
// the kernel's power supplies are read every 10 s, and only when they list a battery at start,
// until a UPower that comes later takes over. UPower's first answer is a first reading too,
// without events. Low power mode is power-profiles-daemon's power-saver profile.
//
// UPower and the power-profile daemon are asked without waiting, so the first reading arrives
// after start() returns (the kernel's supplies are read at once).
//
// Events: never from the first reading; per battery and reading at most one of
// unplugged/pluggedIn, then at most one low (on battery, the highest threshold at or above the
// level not yet reported since the mains was last connected) or one fullyCharged (plugged in,
// 99 or less before and 100 now). onEvent runs before the properties take the reading's
// values, so it sees the previous level.
//
// Main thread only. Properties notify only on change.
class BatteryMonitor final : public QObject, public BatteryPort {
  Q_OBJECT
  Q_PROPERTY(bool hasBattery READ hasBattery NOTIFY hasBatteryChanged)
  Q_PROPERTY(int level READ level NOTIFY levelChanged)
  Q_PROPERTY(bool isCharging READ isCharging NOTIFY isChargingChanged)
  Q_PROPERTY(bool isPluggedIn READ isPluggedIn NOTIFY isPluggedInChanged)
  Q_PROPERTY(bool isLowPowerMode READ isLowPowerMode NOTIFY isLowPowerModeChanged)
  // -1 when not known.
  Q_PROPERTY(int minutesRemaining READ minutesValue NOTIFY minutesRemainingChanged)

 public:
  // `scheduler` (not owned) times the power-supply polls and must outlive the monitor.
  BatteryMonitor(QDBusConnection systemBus, Scheduler& scheduler,
                 QString powerSupplyRoot = QStringLiteral("/sys/class/power_supply"),
                 QObject* parent = nullptr);
  ~BatteryMonitor() override;

  // Starts watching and takes the first reading without events. A second call does nothing.
  void start() override;

  int level() const override { return level_; }
  bool hasBattery() const override { return hasBattery_; }
  bool isCharging() const override { return isCharging_; }
  bool isPluggedIn() const override { return isPluggedIn_; }
  bool isLowPowerMode() const override { return isLowPowerMode_; }
  std::optional<int> minutesRemaining() const override { return minutes_; }
  int minutesValue() const { return minutes_.value_or(-1); }

  // One reading of the machine's batteries; nothing changes when `readings` is nothing (the
  // source could not be read). Events go out only with `emit`.
  void update(const std::optional<std::vector<BatteryReading>>& readings, bool emit);

 Q_SIGNALS:
  void hasBatteryChanged();
  void levelChanged();
  void isChargingChanged();
  void isPluggedInChanged();
  void isLowPowerModeChanged();
  void minutesRemainingChanged();

 private:
  // The kernel's power supplies now.
  std::optional<std::vector<BatteryReading>> read() const;
  void pollPowerSupply();
  void upowerAnswered(const QVariantMap& properties);
  void send(const Event& event);
  void setLowPowerMode(bool value);

  UPowerBattery upower_;
  PowerProfiles profiles_;
  SysfsPowerSupply powerSupply_;
  Scheduler& scheduler_;

  bool started_ = false;
  bool useUPower_ = false;
  bool upowerAnswered_ = false;
  std::shared_ptr<ScheduledWork> pollWork_;
  std::set<int> warnedThresholds_;

  bool hasBattery_ = false;
  int level_ = 100;
  bool isCharging_ = false;
  bool isPluggedIn_ = false;
  bool isLowPowerMode_ = false;
  std::optional<int> minutes_;
};
