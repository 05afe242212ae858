/*
 * Passes readings from UPower or the kernel to update(), which compares them with the stored
 * state, sends events, and then stores the values and signals what changed. start() chooses the
 * source, and the first answer from UPower ends kernel polling for good. The first reading of
 * either source goes in without events because it shows a state found, not a change. The delayed
 * callbacks hold a QPointer, so one that arrives after destruction does nothing.
 */
#include "System/BatteryMonitor.h"

#include <QPointer>
#include <cmath>

#include "Runtime/Scheduler.h"

namespace {

constexpr double kPowerSupplyPollSeconds = 10.0;
// Reported from the highest down; a reading reports at most one of them.
constexpr int kThresholds[] = {20, 10, 5};

// Returns whether the field changed, which is what the callers' signals depend on.
template <typename T>
bool assign(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

BatteryMonitor::BatteryMonitor(QDBusConnection systemBus, Scheduler& scheduler,
                               QString powerSupplyRoot, QObject* parent)
    : QObject(parent),
      upower_(systemBus, scheduler),
      profiles_(systemBus),
      powerSupply_(std::move(powerSupplyRoot)),
      scheduler_(scheduler) {}

BatteryMonitor::~BatteryMonitor() {
  if (pollWork_) pollWork_->cancel();
}

void BatteryMonitor::start() {
  if (started_) return;
  started_ = true;
  QPointer<BatteryMonitor> self(this);
  profiles_.watch([self](bool powerSaver) {
    if (self) self->setLowPowerMode(powerSaver);
  });
  useUPower_ = upower_.isAvailable();
  if (!useUPower_) {
    const auto readings = read();
    update(readings, false);
    // A desktop without a battery has nothing to poll; batteries do not come later.
    if (readings && !readings->empty()) {
      pollWork_ = scheduler_.after(kPowerSupplyPollSeconds, [self] {
        if (self) self->pollPowerSupply();
      });
    }
  }
  // Followed even when it is not there yet: a UPower that comes later takes over.
  upower_.watch([self](const QVariantMap& properties) {
    if (self) self->upowerAnswered(properties);
  });
}

void BatteryMonitor::upowerAnswered(const QVariantMap& properties) {
  if (!useUPower_) {
    useUPower_ = true;
    // Left running, the poll would write the same fields as UPower and could send an event twice.
    if (pollWork_) pollWork_->cancel();
    pollWork_.reset();
  }
  // UPower's first answer is its start's reading: no events from it.
  update(UPowerBattery::readingsOf(properties, isPluggedIn_), upowerAnswered_);
  // Raised after the update, so the first answer goes in with `emit` false and later ones with
  // true.
  upowerAnswered_ = true;
}

std::optional<std::vector<BatteryReading>> BatteryMonitor::read() const {
  return powerSupply_.read();
}

void BatteryMonitor::pollPowerSupply() {
  update(read(), true);
  QPointer<BatteryMonitor> self(this);
  pollWork_ = scheduler_.after(kPowerSupplyPollSeconds, [self] {
    if (self) self->pollPowerSupply();
  });
}

void BatteryMonitor::send(const Event& event) {
  if (onEvent) onEvent(event);
}

void BatteryMonitor::update(const std::optional<std::vector<BatteryReading>>& readings, bool emit) {
  if (!readings) return;
  bool found = false;
  for (const BatteryReading& reading : *readings) {
    // 20.4 percent rounds to 20 and reaches the first threshold; 20.5 rounds to 21 and does not.
    const int level = int(std::lround(reading.percentage));
    if (emit) {
      if (!reading.pluggedIn) {
        if (isPluggedIn_) send(Event::unplugged());
        for (int threshold : kThresholds) {
          // The thresholds descend, so the first one below the level ends the search. At 9 percent
          // with nothing reported yet, this reading marks 20 and sends low(9), the next one at 9
          // marks 10 and sends again, and a third stops at 5.
          if (level > threshold) break;
          if (!warnedThresholds_.count(threshold)) {
            warnedThresholds_.insert(threshold);
            send(Event::low(level));
            break;
          }
        }
      } else {
        if (!isPluggedIn_) send(Event::pluggedIn());
        // `level_` still holds the previous value here, so 99 to 100 reports once and staying at
        // 100 does not.
        if (level >= 100 && level_ <= 99) send(Event::fullyCharged());
      }
    }
    // Done even without `emit`, so the next discharge warns from 20 downwards again.
    if (reading.pluggedIn) warnedThresholds_.clear();

    // Whole minutes, nearest; anything under one minute is no usable figure.
    std::optional<int> minutes;
    // 29 seconds gives nothing, 30 to 89 give 1 minute, and 90 gives 2.
    if (reading.secondsRemaining >= 30) minutes = int((reading.secondsRemaining + 30) / 60);
    if (assign(level_, level)) Q_EMIT levelChanged();
    if (assign(isPluggedIn_, reading.pluggedIn)) Q_EMIT isPluggedInChanged();
    if (assign(isCharging_, reading.charging)) Q_EMIT isChargingChanged();
    if (assign(minutes_, minutes)) Q_EMIT minutesRemainingChanged();
    found = true;
  }
  // An empty list arrives here with `found` false: the battery is reported as gone while level and
  // the other values keep their last state. An unreadable source has already returned above.
  if (assign(hasBattery_, found)) Q_EMIT hasBatteryChanged();
}

void BatteryMonitor::setLowPowerMode(bool value) {
  if (assign(isLowPowerMode_, value)) Q_EMIT isLowPowerModeChanged();
}
