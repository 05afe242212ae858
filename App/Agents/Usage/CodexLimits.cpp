/*
 * Turns the session logs below a Codex folder into usage meters. The logs are listed and sorted
 * newest first, then the tail of each of the newest few is searched from its last line backwards.
 * The first event that yields a meter ends the search, so meters from different events are never
 * mixed. A field that is missing or of the wrong type drops only what depends on it: a window
 * without a percentage gives no meter, while one without a reset figure still does.
 */
#include "Agents/Usage/CodexLimits.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <climits>
#include <cmath>

#include "Agents/Sessions/TranscriptReader.h"

using nlohmann::json;

namespace CodexLimits {

namespace {

struct LogFile {
  QString path;
  QDateTime modified;
};

// Every ".jsonl" file below `folder`, hidden ones and those in hidden folders left out, with
// its modification time (the distant past when it cannot be read).
std::optional<std::vector<LogFile>> listLogs(const QString& folder) {
  const QFileInfo root(folder);
  // A missing folder gives nothing, while a readable one without logs gives an empty list; read()
  // returns nothing for both.
  if (!root.isDir() || !root.isReadable()) return std::nullopt;
  std::vector<LogFile> logs;
  // Without QDir::Hidden the iterator neither returns hidden files nor descends into hidden
  // folders; folders it cannot open are passed over.
  QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (info.suffix() != QLatin1String("jsonl")) continue;
    QDateTime modified = info.lastModified();
    if (!modified.isValid()) modified = QDateTime::fromMSecsSinceEpoch(LLONG_MIN / 2);
    logs.push_back({info.filePath(), modified});
  }
  return logs;
}

// Integers and fractions both count as numbers; a null, a string or an absent key gives nothing
// instead of throwing.
std::optional<double> number(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

// A moment `seconds` after `base`; nothing for a figure no clock can show.
std::optional<QDateTime> after(const QDateTime& base, double seconds) {
  // With the bound of 1e12 seconds the product is at most 1e15 milliseconds, which fits a qint64,
  // so the rounding cannot overflow.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return std::nullopt;
  return base.addMSecs(qint64(std::llround(seconds * 1000)));
}

// Names a window by its length: 300 minutes gives "5-hour" and 10080 gives "Weekly". The division
// drops the remainder, so 90 minutes gives "1-hour", and the lower bound of 1 keeps 30 minutes
// from becoming "0-hour". Without a whole, positive length the key itself is used, as in
// "Primary"; it must not be empty, because its first letter is replaced.
QString windowLabel(const json& window, const std::string& key) {
  long long minutes = 0;
  const auto found = window.find("window_minutes");
  if (found != window.end() && found->is_number_integer()) minutes = found->get<long long>();
  if (minutes >= 1440) return QStringLiteral("Weekly");
  if (minutes >= 1) return QString::number(std::max<long long>(1, minutes / 60)) + "-hour";
  QString name = QString::fromStdString(key);
  name[0] = name[0].toUpper();
  return name;
}

std::optional<QDateTime> lineTimestamp(const json& line) {
  const auto found = line.find("timestamp");
  if (found == line.end() || !found->is_string()) return std::nullopt;
  const QDateTime parsed =
      QDateTime::fromString(QString::fromStdString(found->get<std::string>()), Qt::ISODateWithMs);
  // Only the form with fractional seconds is accepted, as Codex writes it.
  if (!parsed.isValid() || !QString::fromStdString(found->get<std::string>()).contains('.')) {
    return std::nullopt;
  }
  return parsed;
}

std::vector<UsageMeter> metersOf(const json& line, const QDateTime& now) {
  std::vector<UsageMeter> meters;
  const auto payload = line.find("payload");
  if (payload == line.end() || !payload->is_object()) return meters;
  const auto type = payload->find("type");
  // Comparing a value of another JSON type with the text is merely unequal, so an odd "type" skips
  // the line without an exception.
  if (type == payload->end() || *type != "token_count") return meters;
  const auto limits = payload->find("rate_limits");
  if (limits == payload->end() || !limits->is_object()) return meters;

  for (const std::string key : {"primary", "secondary"}) {
    const auto window = limits->find(key);
    if (window == limits->end() || !window->is_object()) continue;
    const std::optional<double> used = number(*window, "used_percent");
    if (!used) continue;
    UsageMeter meter;
    meter.agent = AgentKind::codex;
    meter.percent = *used;
    meter.label = windowLabel(*window, key);
    if (const auto resetsAt = number(*window, "resets_at")) {
      // An absolute reset time, in seconds since 1970, wins over a relative one. If it is out of
      // range the meter simply has no reset time; the relative figure is not tried then.
      meter.resetsAt = after(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()), *resetsAt);
    } else if (const auto resetsIn = number(*window, "resets_in_seconds")) {
      // The countdown began when the line was written, so it is added to the line's own time;
      // adding it to now would push the reset later the older the log is.
      meter.resetsAt = after(lineTimestamp(line).value_or(now), *resetsIn);
    }
    meter.severity = usageSeverity(*used);
    meters.push_back(std::move(meter));
  }
  return meters;
}

}  // namespace

std::optional<std::vector<UsageMeter>> read(const QString& codexFolder, const QDateTime& now) {
  std::optional<std::vector<LogFile>> logs = listLogs(codexFolder + QStringLiteral("/sessions"));
  if (!logs) return std::nullopt;
  // The sort is stable, so logs with equal times keep the order in which they were listed.
  std::stable_sort(logs->begin(), logs->end(),
                   [](const LogFile& a, const LogFile& b) { return a.modified > b.modified; });
  const size_t count = std::min<size_t>(logs->size(), kNewestFiles);
  for (size_t i = 0; i < count; ++i) {
    const std::vector<json> lines = TranscriptReader::tailObjects((*logs)[i].path, kTailBytes);
    // Logs grow at the end, so walking backwards meets the latest event first.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      std::vector<UsageMeter> meters = metersOf(*line, now);
      if (!meters.empty()) return meters;
    }
  }
  return std::nullopt;
}

}  // namespace CodexLimits
