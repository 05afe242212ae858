/*
 * Builds the identity of a usage meter, its hash and the three-step severity scale for a used
 * percentage.
 */
#include "Agents/Usage/UsageMeter.h"

#include <QHashFunctions>

QString UsageMeter::id() const {
  return QString::fromUtf8(rawValue(agent).data(), qsizetype(rawValue(agent).size())) +
         QLatin1Char(':') + label;
}

size_t qHash(const UsageMeter& meter, size_t seed) {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, int(meter.agent));
  seed = combine(seed, meter.label);
  seed = combine(seed, meter.percent);
  // The added 1 keeps a reset at the epoch (hashed as 1) apart from no reset (0).
  seed = combine(seed, meter.resetsAt ? meter.resetsAt->toMSecsSinceEpoch() + 1 : 0);
  seed = combine(seed, meter.severity);
  seed = combine(seed, meter.text ? qHash(*meter.text) + 1 : 0);
  return seed;
}

QString usageSeverity(double percent) {
  if (percent >= 90) return QStringLiteral("critical");
  if (percent >= 75) return QStringLiteral("warning");
  return QStringLiteral("normal");
}
