/*
 * Reads the supplies under root_ in two passes: the first finds out whether external power is
 * online, the second builds one reading per system battery. Files that are missing or can't be
 * opened read as empty text, which the helpers turn into "no number" and the comparisons into "no
 * match".
 */
#include "Platform/SysfsPowerSupply.h"

#include <QDir>
#include <QFile>

namespace {

QString readText(const QDir& dir, const QString& name, const QString& file) {
  QFile source(dir.filePath(name + "/" + file));
  if (!source.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(source.read(256)).trimmed();
}

std::optional<double> readNumber(const QDir& dir, const QString& name, const QString& file) {
  bool ok = false;
  const double value = readText(dir, name, file).toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// The kernel's own capacity wins. Otherwise a now/full pair of the same kind is used, as energy
// and charge have different units: 30000000 of 50000000 gives 60. A full value of 0 is refused
// before the division.
std::optional<double> percentage(const QDir& dir, const QString& name) {
  if (auto capacity = readNumber(dir, name, QStringLiteral("capacity"))) return *capacity;
  for (const char* kind : {"energy", "charge"}) {
    const QString prefix = QString::fromLatin1(kind);
    const auto now = readNumber(dir, name, prefix + "_now");
    const auto full = readNumber(dir, name, prefix + "_full");
    if (now && full && *full > 0) return *now / *full * 100.0;
  }
  return std::nullopt;
}

}  // namespace

SysfsPowerSupply::SysfsPowerSupply(QString root) : root_(std::move(root)) {}

std::optional<std::vector<BatteryReading>> SysfsPowerSupply::read() const {
  const QDir dir(root_);
  if (!dir.exists()) return std::nullopt;
  QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
  names.sort();

  bool mainsOnline = false;
  // Done for all supplies first, because a battery may sort before the mains supply that its
  // pluggedIn depends on.
  for (const QString& name : names) {
    const QString type = readText(dir, name, QStringLiteral("type"));
    if ((type == QLatin1String("Mains") || type == QLatin1String("USB")) &&
        readText(dir, name, QStringLiteral("online")) == QLatin1String("1")) {
      mainsOnline = true;
    }
  }

  std::vector<BatteryReading> readings;
  for (const QString& name : names) {
    if (readText(dir, name, QStringLiteral("type")) != QLatin1String("Battery")) continue;
    // A battery without a scope file reads as empty here and is kept.
    if (readText(dir, name, QStringLiteral("scope")) == QLatin1String("Device")) continue;
    const auto percent = percentage(dir, name);
    if (!percent) continue;
    const QString status = readText(dir, name, QStringLiteral("status"));
    BatteryReading reading;
    reading.percentage = *percent;
    reading.charging = status == QLatin1String("Charging");
    reading.pluggedIn = mainsOnline || reading.charging || status == QLatin1String("Full");
    // Depends on pluggedIn set just above: time to full when plugged in, else time to empty. It is
    // 0 when the battery gives no estimate.
    reading.secondsRemaining =
        (long long)readNumber(dir, name,
                              reading.pluggedIn ? QStringLiteral("time_to_full_now")
                                                : QStringLiteral("time_to_empty_now"))
            .value_or(0);
    readings.push_back(reading);
  }
  return readings;
}
