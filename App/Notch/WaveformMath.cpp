/*
 * Computes the bars' heights from time and energy, and tracks when the motion starts and ends.
 * bars() blends each bar between a dot and its level(), which mixes noise seeded by the bar's
 * index with a shared pulse. The functions keep no state, so equal times give equal pictures;
 * WaveformMotion holds the only state and supplies the energy.
 */
#include "Notch/WaveformMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace WaveformMath {

namespace {

double fract(double x) { return x - std::floor(x); }

}  // namespace

double gapRatio(int bars) { return bars <= 4 ? 0.1 : 0.075; }

double barWidth(double canvasWidth, int bars) {
  if (bars <= 0) return 1.5;
  const double gap = canvasWidth * gapRatio(bars);
  // Five bars on a width of 100 leave gaps of 7.5, so each is (100 - 30) / 5 = 14 wide.
  return std::max(1.5, (canvasWidth - (bars - 1) * gap) / bars);
}

double hash(double a, double k) { return fract(std::sin(a * 311.7 + k * 127.1) * 43758.5453); }

double noise(double a, double u) {
  const double base = std::floor(u);
  const double f = u - base;
  // The fade is flat at both ends, so the curve has no kink where one pair of hashes gives way to
  // the next.
  const double s = f * f * f * (f * (6 * f - 15) + 10);
  return hash(a, base) * (1 - s) + hash(a, base + 1) * s;
}

double pulse(double t) {
  const double wave = 0.5 + 0.5 * std::cos(2 * std::numbers::pi * 1.97 * t);
  return wave * wave * wave;
}

double level(int bar, int bars, double t) {
  const double seed = 17.31 * bar + 3.7;
  const double speed = 2.1 + 1.6 * hash(seed, 0);
  const double u = t * speed;
  const double fast = 0.65 * noise(seed, u) + 0.35 * noise(seed + 91, 2.4 * u);
  const double slow = noise(seed + 7, 0.8 * t);
  const double centre = (bars - 1) / 2.0;
  const double distance = std::abs(bar - centre) / centre;  // NaN for a single bar
  const double falloff = 1 - 0.45 * distance * distance;
  const double value = falloff * (0.7 * std::pow(fast, 1.15) + 0.2 + 0.18 * pulse(t) * slow);
  // Tested before the clamp, which would let NaN through.
  if (std::isnan(value)) return 0.2;
  return std::clamp(value, 0.2, 1.0);
}

double energy(double elapsed, bool playing) {
  const double p = std::clamp(elapsed / 0.45, 0.0, 1.0);
  const double eased = 1 - std::pow(1 - p, 3);
  return playing ? eased : 1 - eased;
}

std::vector<QRectF> bars(QSizeF size, int count, double t, double energy) {
  std::vector<QRectF> result;
  if (count <= 0 || size.isEmpty()) return result;
  const double width = size.width();
  const double height = size.height();
  const double gap = width * gapRatio(count);
  const double b = barWidth(width, count);
  for (int i = 0; i < count; ++i) {
    // At energy 0 the terms reduce to h = b; at energy 1 to height × level.
    const double h = height * (b / height + energy * (level(i, count, t) - b / height));
    result.emplace_back((gap + b) * i, (height - h) / 2, b, h);
  }
  return result;
}

double glowOpacity(double energy) { return (0.4 + 0.6 * energy) * 0.55; }

double glowRadius(double barWidth) { return barWidth * 1.4; }

}  // namespace WaveformMath

void WaveformMotion::setPlaying(bool playing, double now) {
  // A repeated value must not move changedAt_, or the ease and the settling would start over.
  if (started_ && playing == playing_) return;
  started_ = true;
  playing_ = playing;
  playingAtChange_ = playing;
  changedAt_ = now;
  settled_ = false;
}

void WaveformMotion::tick(double now) {
  // Counted from the latest stop, so a quick stop, play and stop still sinks to the dots
  // before it settles.
  if (started_ && !playing_ && now - changedAt_ >= kSettleAfter - 1e-9) settled_ = true;
}

double WaveformMotion::energy(double now) const {
  if (settled_) return 0;
  return WaveformMath::energy(now - changedAt_, playingAtChange_);
}
