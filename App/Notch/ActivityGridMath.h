#pragma once

#include <QRectF>
#include <QSizeF>
#include <QtGlobal>
#include <array>
#include <vector>

// The working-agents grid: cells × cells squares whose opacities pulse, each on a rhythm of
// its own that its index fixes, so every grid looks the same. Pure functions; any thread.
namespace ActivityGridMath {

constexpr int kKeyframes = 25;

// 0.22 + 0.78 × max(0, sin(2π k / 24))² for k = 0 … 24: up to 1 over the first quarter of a
// cycle, back to 0.22 by its half, resting there for the second half.
const std::array<double, kKeyframes>& keyframes();
// The index hash with addend c, in wrapping unsigned 64-bit arithmetic.
quint64 hash(qint64 index, quint64 addend);
// (h mod 10000) / 10000.
double fraction(quint64 h);
// The square's cycle in seconds, 0.7 … 2.0.
double duration(int index);
// Where in its cycle the square starts, 0 … 1.
double phase(int index);
// The square's opacity `seconds` after the grid appeared: the keyframes, linearly
// interpolated, repeating, started at phase × duration into the cycle.
double opacity(int index, double seconds);
// The squares' frames in bounds of `size`, row-major: on a square side of the smaller
// dimension at the top left, each square 72% of its cell and centred in it.
std::vector<QRectF> squares(int cells, QSizeF size);
// The same squares on the screen's pixels at `devicePixelRatio`: every square the same whole
// number of pixels, the nearest to 72% of a cell (at least one, and one short of the cell), and
// each placed on whole pixels in the middle of its cell. Drawn unsnapped, a 2.88-pixel square
// covers 2 pixels at 100 % and 6 at 200 %, and the grid's proportion changed with the scale.
std::vector<QRectF> squaresOnPixels(int cells, QSizeF size, double devicePixelRatio);

}  // namespace ActivityGridMath
