/*
 * Computes the grid's pulse and layout as functions of their arguments. opacity() hashes a
 * square's index into a cycle length and a starting phase, then interpolates in one shared
 * keyframe table. Both layout functions list frames row by row, so frame i pairs with opacity
 * index i.
 */
#include "Notch/ActivityGridMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ActivityGridMath {

namespace {

// Two different addends give one index separate hashes for duration and phase; changing either
// alters every square's rhythm.
constexpr quint64 kDurationAddend = 668265263;
constexpr quint64 kPhaseAddend = 1336530526;

}  // namespace

const std::array<double, kKeyframes>& keyframes() {
  static const std::array<double, kKeyframes> values = [] {
    std::array<double, kKeyframes> result{};
    for (int k = 0; k < kKeyframes; ++k) {
      // k = 3 gives 0.61 and k = 6 the peak of 1; at k = 18 the sine is negative, so the clamp
      // leaves 0.22.
      const double v = std::max(0.0, std::sin(2 * std::numbers::pi * k / 24));
      result[size_t(k)] = 0.22 + 0.78 * v * v;
    }
    return result;
  }();
  return values;
}

quint64 hash(qint64 index, quint64 addend) {
  quint64 x = quint64(index) * 374761393ull + addend;
  x ^= x >> 13;
  x *= 1274126177ull;
  x ^= x >> 16;
  return x;
}

// At most 0.9999, so a duration stays just under 2.0 and a phase just under 1.
double fraction(quint64 h) { return double(h % 10000) / 10000.0; }

double duration(int index) { return 0.7 + 1.3 * fraction(hash(index, kDurationAddend)); }

double phase(int index) { return fraction(hash(index, kPhaseAddend)); }

double opacity(int index, double seconds) {
  const double cycle = duration(index);
  // With a cycle of 1.0 and phase 0.25, 1.5 seconds gives local 0.75, keyframe 18. Negative times
  // count as 0.
  const double local = std::fmod(std::max(seconds, 0.0) + phase(index) * cycle, cycle) / cycle;
  const double position = local * (kKeyframes - 1);
  // The cap keeps k + 1 inside the table should rounding bring position to 24; f is then 1 and
  // picks the last entry.
  const int k = std::min(int(position), kKeyframes - 2);
  const double f = position - k;
  const auto& values = keyframes();
  return values[size_t(k)] * (1 - f) + values[size_t(k + 1)] * f;
}

std::vector<QRectF> squares(int cells, QSizeF size) {
  std::vector<QRectF> result;
  if (cells <= 0) return result;
  const double side = std::min(size.width(), size.height());
  const double cell = side / cells;
  const double square = cell * 0.72;
  // Four cells in 16 × 16 give cell 4, square 2.88 and inset 0.56.
  const double inset = (cell - square) / 2;
  for (int i = 0; i < cells * cells; ++i) {
    const int row = i / cells;
    const int column = i % cells;
    result.emplace_back(inset + cell * column, inset + cell * row, square, square);
  }
  return result;
}

std::vector<QRectF> squaresOnPixels(int cells, QSizeF size, double devicePixelRatio) {
  std::vector<QRectF> result;
  const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  if (cells <= 0) return result;
  const double cell = std::min(size.width(), size.height()) * ratio / cells;
  // Below two pixels the upper bound in the clamp would fall under its lower bound, which
  // std::clamp does not allow.
  if (cell < 2) return squares(cells, size);
  // For 16 units and four cells, ratio 1 gives 2.88 rounded to 3; ratio 2 gives 5.76 rounded to 6.
  const double square = std::clamp(std::round(cell * 0.72), 1.0, std::floor(cell) - 1);
  for (int i = 0; i < cells * cells; ++i) {
    const double x = std::round(cell * (i % cells) + (cell - square) / 2);
    const double y = std::round(cell * (i / cells) + (cell - square) / 2);
    // Dividing by the ratio returns from device pixels to item units, which the painter expects.
    result.emplace_back(x / ratio, y / ratio, square / ratio, square / ratio);
  }
  return result;
}

}  // namespace ActivityGridMath
