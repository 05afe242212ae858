#include "Notch/NotchAnimation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

namespace {

constexpr double kSettleTolerance = 0.001;
constexpr double kLongestSettle = 20.0;  // seconds; beyond any spring the island uses
constexpr int kFallbackDuration = 250;

struct AnimationEntry {
  const char* name;
  Spring spring;
};

// In the order of NotchAnimation::Preset.
constexpr std::array<AnimationEntry, 12> kPresets = {{
    {"open", {0.46, 0.74}},
    {"close", {0.34, 1.0}},
    {"hover", {0.26, 0.72}},
    {"hoverOut", {0.24, 1.0}},
    {"resize", {0.36, 0.86}},
    {"activity", {0.40, 0.72}},
    {"bubble", {0.42, 0.68}},
    {"wing", {0.40, 0.72}},
    {"checkPop", {0.45, 0.5}},
    {"levelBar", {0.25, 0.9}},
    {"reveal", {0.42, 0.84}},
    {"tabReplace", {0.28, 1.0}},
}};

// QEasingCurve takes a plain function pointer, so each preset gets its own instantiation; the
// settle time is worked out once per preset.
template <size_t I>
qreal presetCurve(qreal progress) {
  static const Spring spring = kPresets[I].spring;
  static const int settle = spring.settleMilliseconds();
  if (progress >= 1) return 1;
  return spring.value(std::max(progress, 0.0) * settle / 1000.0);
}

template <size_t... I>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(I)> curves(std::index_sequence<I...>) {
  return {&presetCurve<I>...};
}

constexpr auto kCurves = curves(std::make_index_sequence<kPresets.size()>());

}  // namespace

double Spring::value(double t) const {
  if (t <= 0) return 0;
  const double omega = 2 * std::numbers::pi / std::max(response, 1e-6);
  const double zeta = std::max(dampingFraction, 0.0);
  if (zeta < 1) {
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * t);
    return 1 - decay * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
  }
  if (zeta == 1) return 1 - std::exp(-omega * t) * (1 + omega * t);
  const double root = std::sqrt(zeta * zeta - 1);
  const double r1 = -omega * (zeta - root);  // the slow root
  const double r2 = -omega * (zeta + root);
  return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

namespace {

// Walks back from far beyond the settling to the last millisecond still outside the band:
// 20,000 evaluations, so each spring is walked once and remembered.
int walkSettleMilliseconds(const Spring& spring) {
  const int last = int(kLongestSettle * 1000);
  for (int ms = last; ms >= 0; --ms) {
    if (std::abs(1 - spring.value(ms / 1000.0)) >= kSettleTolerance) return std::min(ms + 1, last);
  }
  return 1;
}

// Settle times by spring parameters. The island uses a dozen springs; the bound only keeps a
// caller that makes springs from arbitrary values from growing it without end.
class SettleCache {
 public:
  int settleMilliseconds(const Spring& spring) {
    {
      const std::lock_guard lock(mutex_);
      for (const Entry& entry : entries_) {
        if (entry.response == spring.response && entry.dampingFraction == spring.dampingFraction) {
          return entry.milliseconds;
        }
      }
    }
    const int milliseconds = walkSettleMilliseconds(spring);
    const std::lock_guard lock(mutex_);
    if (entries_.size() < kCapacity) {
      entries_.push_back({spring.response, spring.dampingFraction, milliseconds});
    }
    return milliseconds;
  }

 private:
  static constexpr size_t kCapacity = 64;
  struct Entry {
    double response;
    double dampingFraction;
    int milliseconds;
  };
  std::mutex mutex_;  // guards entries_
  std::vector<Entry> entries_;
};

}  // namespace

int Spring::settleMilliseconds() const {
  static SettleCache cache;
  return cache.settleMilliseconds(*this);
}

double Spring::progressValue(double progress) const {
  if (progress >= 1) return 1;
  if (progress <= 0) return 0;
  return value(progress * settleMilliseconds() / 1000.0);
}

namespace NotchAnimation {

Spring spring(Preset preset) { return kPresets[size_t(preset)].spring; }

std::optional<Preset> presetFromName(const QString& name) {
  for (size_t i = 0; i < kPresets.size(); ++i) {
    if (name == QLatin1String(kPresets[i].name)) return Preset(i);
  }
  return std::nullopt;
}

QEasingCurve easing(Preset preset) {
  QEasingCurve curve;
  curve.setCustomType(kCurves[size_t(preset)]);
  return curve;
}

}  // namespace NotchAnimation

QEasingCurve Springs::easing(const QString& name) const {
  const auto preset = NotchAnimation::presetFromName(name);
  return preset ? NotchAnimation::easing(*preset) : QEasingCurve(QEasingCurve::Linear);
}

int Springs::duration(const QString& name) const {
  const auto preset = NotchAnimation::presetFromName(name);
  return preset ? NotchAnimation::spring(*preset).settleMilliseconds() : kFallbackDuration;
}

double Springs::value(const QString& name, double seconds) const {
  const auto preset = NotchAnimation::presetFromName(name);
  return preset ? NotchAnimation::spring(*preset).value(seconds) : std::clamp(seconds, 0.0, 1.0);
}
