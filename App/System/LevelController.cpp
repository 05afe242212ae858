/*
 * Turns raw device readings into a level from 0 to 1, steps that level on request, and polls it
 * for changes made elsewhere. adjust() and poll() share the observed level, the anchor and the
 * suppression time, so a step written here is already known to the next poll. A poll that finds no
 * observed level only sets the baseline.
 */
#include "System/LevelController.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Clock.h"

namespace {

constexpr qint64 kSuppressMs = 600;
constexpr qint64 kSteadyMs = 600;
constexpr qint64 kQuickChangeMs = 800;
constexpr float kChangeEpsilon = 0.001f;
constexpr float kReportedStep = 0.03f;

}  // namespace

LevelController::LevelController(const Clock& clock, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      clock_(clock),
      poller_(clock, scheduler, [this] { poll(); }),
      anchorTime_(clock.now()) {}

bool LevelController::isPresent() const { return read().has_value(); }

void LevelController::schedulePoll(double seconds) {
  if (!watching_) {
    watching_ = true;
    startWatching();
  }
  poller_.schedule(seconds);
}

std::optional<float> LevelController::level() {
  const auto raw = read();
  if (!raw) return std::nullopt;
  return float(raw->value) / float(raw->max);
}

// With max 100, value 42 and a snapped delta of 0.0625, 0.4825 is 7.72 steps, rounds to 8 and
// gives 0.5, so raw 50. With max 3 and value 1, the grid gives 0.375, which rounds back to raw 1,
// so the value is moved to 2.
int LevelController::steppedValue(Raw current, float delta, bool snap, int lowest) {
  const float level = float(current.value) / float(current.max);
  const float step = std::fabs(delta);
  float target = level + delta;
  if (snap && step > 0) target = step * std::round((level + delta) / step);
  target = std::clamp(target, 0.0f, 1.0f);
  int value = int(std::lround(double(target) * current.max));
  // Hardware with fewer steps than the grid would swallow a key press.
  if (snap && value == current.value && delta != 0 && std::fabs(target - level) > 1e-6f) {
    value += delta > 0 ? 1 : -1;
  }
  // Capping the lower bound at max keeps the bounds in order, which std::clamp requires.
  return std::clamp(value, std::min(lowest, current.max), current.max);
}

std::optional<float> LevelController::adjust(float delta, bool snap) {
  const auto current = read();
  if (!current) return std::nullopt;
  const int value = steppedValue(*current, delta, snap, lowestValue());
  suppressUntil_ = clock_.now().addMSecs(kSuppressMs);
  if (value != current->value && !write(value)) return std::nullopt;
  const float written = float(value) / float(current->max);
  observedLevel_ = written;
  anchorLevel_ = written;
  return written;
}

void LevelController::poll() {
  const auto raw = read();
  if (!raw) {
    if (forgetsOnReadFailure()) observedLevel_.reset();
    return;
  }
  const float level = float(raw->value) / float(raw->max);
  const QDateTime now = clock_.now();
  if (!observedLevel_) {
    anchorLevel_ = level;
    anchorTime_ = now;
    observedLevel_ = level;
    return;
  }
  // Outside the suppression window the anchor stays put while the level moves, so small moves add
  // up: from an anchor of 0.50, polls of 0.52 and 0.54 report at the second.
  if (std::fabs(level - *observedLevel_) > kChangeEpsilon) {
    poller_.boost();
    if (!suppressUntil_.isValid() || now > suppressUntil_) {
      if (anchorLevel_ && std::fabs(level - *anchorLevel_) >= kReportedStep &&
          anchorTime_.msecsTo(now) < kQuickChangeMs && onExternalChange) {
        onExternalChange(level);
      }
    } else {
      anchorLevel_ = level;
      anchorTime_ = now;
    }
  } else if (anchorTime_.msecsTo(now) > kSteadyMs) {
    anchorLevel_ = level;
    anchorTime_ = now;
  }
  observedLevel_ = level;
}
