/*
 * Computes the numbers the island's views draw with: gradient stops, the reveal effect, list
 * fades, symbol names and the check mark's path. The functions in the namespace keep no state, so
 * a result depends on the arguments alone. The singleton's methods at the end forward to them and
 * only repack arguments and results into types QML can hold, so a change to a formula belongs in
 * the namespace.
 */
#include "Notch/IslandLook.h"

#include <QLineF>
#include <algorithm>
#include <array>

namespace IslandLook {

std::vector<GradientStop> glassStops(double notchFraction) {
  // The caps at 0.9 and 0.95 keep the positions ascending however tall the notch is: a fraction of
  // 0.2 gives 0, 0.2, 0.5, 1 and a fraction of 1 gives 0, 0.9, 0.95, 1.
  return {{0, 1},
          {std::min(notchFraction, 0.9), 1},
          {std::min(notchFraction + 0.3, 0.95), 0.6},
          {1, 0.4}};
}

double notchFraction(double notchHeight, double islandHeight) {
  return islandHeight > 0 ? notchHeight / islandHeight : 1;
}

double fillOpacity(bool glass, bool open) { return glass && open ? 0 : 1; }

Reveal reveal(double p) { return {p, 8 * (1 - p), 0.94 + 0.06 * p, -8 * (1 - p)}; }

double bubbleOffset(bool towardsTrailing) { return towardsTrailing ? 22 : -22; }

// The mean comes from integrating the linear fade over the shown part of the slice. With length
// 100, a fade of 20 and strength 1, the slice from 90 to 100 gives (10 - 2.5) / 10 = 0.75 of
// depth, so an opacity of 0.25.
double edgeFade(double start, double size, double length, double fadeLength, double strength) {
  const double s = std::clamp(strength, 0.0, 1.0);
  const double fadeStart = length - std::max(fadeLength, 0.0);
  // The fade's depth: 0 before the fade, rising to 1 at the edge.
  auto depth = [&](double p) {
    // Without a fade, fadeStart equals length and p never exceeds it, so this test also keeps the
    // division by zero from being reached.
    return p <= fadeStart ? 0.0 : std::min(1.0, (p - fadeStart) / (length - fadeStart));
  };
  const double from = std::max(start, 0.0);
  const double to = std::min(start + size, length);
  // Catches slices of no size too, which would otherwise divide by zero below. The clamp needs a
  // length of at least 0.
  if (!(to > from)) return 1 - s * depth(std::clamp(start, 0.0, length));
  // The depth integrated from the fade's start to p (p at most `length`).
  auto integral = [&](double p) {
    if (p <= fadeStart) return 0.0;
    return (p - fadeStart) * (p - fadeStart) / (2 * (length - fadeStart));
  };
  return 1 - s * (integral(to) - integral(from)) / (to - from);
}

QString symbolName(const QString& symbol, std::optional<double> level) {
  // Both limits belong to the quieter symbol. Above two thirds, or without a level, the name falls
  // through unchanged.
  if (symbol == QLatin1String("speaker.wave.3") && level) {
    if (*level <= 1.0 / 3) return QStringLiteral("speaker.fill");
    if (*level <= 2.0 / 3) return QStringLiteral("speaker.wave.1.fill");
  }
  // Plain earbuds share the earbud symbol of their sibling.
  if (symbol == QLatin1String("airpods")) return QStringLiteral("airpodspro");
  return symbol;
}

QString dayOfMonth(const QDateTime& date) {
  return date.isValid() ? QString::number(date.date().day()) : QString();
}

// In a 100 × 100 box the strokes are about 41.0 and 83.5 long. Half of the path is 62.3, which
// leaves 21.3 for the second stroke and ends near (52.2, 66.2).
std::vector<QPointF> checkPoints(double w, double h, double fraction) {
  const std::array<QPointF, 3> corners = {QPointF(0.08 * w, 0.54 * h), QPointF(0.38 * w, 0.82 * h),
                                          QPointF(0.94 * w, 0.20 * h)};
  const double first = QLineF(corners[0], corners[1]).length();
  const double second = QLineF(corners[1], corners[2]).length();
  double remaining = std::clamp(fraction, 0.0, 1.0) * (first + second);
  std::vector<QPointF> result = {corners[0]};
  // Two equal points keep the result a path of at least two points; a box without any size ends
  // here as well.
  if (remaining <= 0) return {corners[0], corners[0]};
  if (remaining < first) {
    result.push_back(QLineF(corners[0], corners[1]).pointAt(remaining / first));
    return result;
  }
  result.push_back(corners[1]);
  remaining -= first;
  // The cap at 1 keeps rounding from carrying the tip past the last corner.
  result.push_back(second > 0
                       ? QLineF(corners[1], corners[2]).pointAt(std::min(remaining / second, 1.0))
                       : corners[2]);
  return result;
}

}  // namespace IslandLook

QVariantMap IslandLookSingleton::reveal(double progress) const {
  const auto r = IslandLook::reveal(progress);
  return {{QStringLiteral("opacity"), r.opacity},
          {QStringLiteral("blur"), r.blur},
          {QStringLiteral("scale"), r.scale},
          {QStringLiteral("offsetY"), r.offsetY}};
}

double IslandLookSingleton::bubbleOffset(bool towardsTrailing) const {
  return IslandLook::bubbleOffset(towardsTrailing);
}

double IslandLookSingleton::edgeFade(double start, double size, double length, double fadeLength,
                                     double strength) const {
  return IslandLook::edgeFade(start, size, length, fadeLength, strength);
}

QString IslandLookSingleton::symbolName(const QString& symbol, double level) const {
  // Level 0 is still a level, so the speaker then becomes "speaker.fill".
  return IslandLook::symbolName(symbol, level < 0 ? std::nullopt : std::optional<double>(level));
}

QString IslandLookSingleton::dayOfMonth(const QDateTime& date) const {
  return IslandLook::dayOfMonth(date);
}

QVariantList IslandLookSingleton::checkPoints(double width, double height, double fraction) const {
  QVariantList result;
  for (const QPointF& point : IslandLook::checkPoints(width, height, fraction))
    result.append(point);
  return result;
}
