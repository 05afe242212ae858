/*
 * Picks one backlight device under root_ by the rank of its type file and returns its brightness
 * with its maximum. Every read() lists the folder afresh, and a file that can't be opened or
 * parsed becomes an empty optional.
 */
#include "Platform/SysfsBacklight.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

std::optional<QString> readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromLatin1(file.read(64)).trimmed();
}

std::optional<int> readNumber(const QString& path) {
  const auto text = readText(path);
  if (!text) return std::nullopt;
  bool ok = false;
  const int value = text->toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

int typeRank(const QString& type) {
  if (type == QLatin1String("firmware")) return 0;
  if (type == QLatin1String("platform")) return 1;
  if (type == QLatin1String("raw")) return 2;
  return -1;
}

}  // namespace

SysfsBacklight::SysfsBacklight(QString root) : root_(std::move(root)) {}

std::optional<SysfsBacklight::Reading> SysfsBacklight::read() const {
  const QDir dir(root_);
  QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
  names.sort();
  QString best;
  // One past the worst rank, so any known type beats it.
  int bestRank = 3;
  for (const QString& name : names) {
    const int rank = typeRank(readText(dir.filePath(name + "/type")).value_or(QString()));
    // The strict comparison keeps the first name in sorted order among devices of equal rank;
    // unknown or unreadable types rank -1 and are passed over.
    if (rank >= 0 && rank < bestRank) {
      best = name;
      bestRank = rank;
    }
  }
  if (best.isEmpty()) return std::nullopt;
  const auto max = readNumber(dir.filePath(best + "/max_brightness"));
  const auto value = readNumber(dir.filePath(best + "/brightness"));
  if (!max || !value || *max < 1) return std::nullopt;
  // The clamp needs a maximum not below 0, which the check above ensures.
  return Reading{best, std::clamp(*value, 0, *max), *max};
}
