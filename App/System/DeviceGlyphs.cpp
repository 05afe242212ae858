/*
 * Turns a battery level into ring colour, text and fill.
 */
#include "System/DeviceGlyphs.h"

#include <algorithm>

#include "Design/StatusColors.h"

namespace {

constexpr int kLowLevel = 20;

}  // namespace

QColor DeviceGlyphs::ringColor(int level) {
  return level <= kLowLevel ? StatusColors::red() : StatusColors::green();
}

QString DeviceGlyphs::ringLabel(int level) { return QString::number(level); }

// A level of 45 gives 0.45, while 120 is held at 1.0.
double DeviceGlyphs::ringFraction(int level) { return std::clamp(level / 100.0, 0.0, 1.0); }
