#include "Agents/Usage/ClaudeUsageProbeParse.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "Agents/Hooks/AgentEnvironment.h"
#include "Shared/ZizoduProtocol.h"
#include "Agents/Usage/UsageText.h"
#include "Platform/FileChecks.h"

namespace ClaudeUsageProbe {

namespace {

constexpr double kFindTimeoutSeconds = 5;

QStringList nonEmptyLines(const QString& text) {
  static const QRegularExpression newline(QStringLiteral("\r\n|[\r\n]"));
  return text.split(newline, Qt::SkipEmptyParts);
}

int monthFromAbbreviation(const QString& name) {
  static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  const QString lower = name.toLower();
  for (int i = 0; i < 12; ++i) {
    if (lower == QLatin1String(months[i])) return i + 1;
  }
  return 0;
}

// Hour 1…12 with its day period to 0…23; -1 when out of range.
int hour24(int hour, const QString& period) {
  if (hour < 1 || hour > 12) return -1;
  const bool pm = period.compare(QLatin1String("pm"), Qt::CaseInsensitive) == 0;
  return hour % 12 + (pm ? 12 : 0);
}

// The whole-text forms, in the order they are tried. A capture that a form lacks stays empty.
struct DateForm {
  QRegularExpression pattern;
  bool hasDate;
  bool hasYear;
  bool hasMinutes;
};

const std::vector<DateForm>& dateForms() {
  // Month names and day periods are read in any letter case.
  const auto options = QRegularExpression::CaseInsensitiveOption;
  static const std::vector<DateForm> forms = {
      {QRegularExpression(QStringLiteral(R"(^([a-z]{3}) (\d{1,2}) (\d{1,2}):(\d{2})(am|pm)$)"),
                          options),
       true, false, true},
      {QRegularExpression(QStringLiteral(R"(^([a-z]{3}) (\d{1,2}) (\d{1,2})(am|pm)$)"), options),
       true, false, false},
      {QRegularExpression(
           QStringLiteral(R"(^([a-z]{3}) (\d{1,2}), (\d{4}) (\d{1,2}):(\d{2})(am|pm)$)"), options),
       true, true, true},
      {QRegularExpression(QStringLiteral(R"(^([a-z]{3}) (\d{1,2}), (\d{4}) (\d{1,2})(am|pm)$)"),
                          options),
       true, true, false},
      {QRegularExpression(QStringLiteral(R"(^(\d{1,2}):(\d{2})(am|pm)$)"), options), false, false,
       true},
      {QRegularExpression(QStringLiteral(R"(^(\d{1,2})(am|pm)$)"), options), false, false, false},
  };
  return forms;
}

struct Fields {
  int month = 0, day = 0, year = 0, hour = -1, minute = 0;
};

std::optional<Fields> read(const DateForm& form, const QString& text) {
  const QRegularExpressionMatch match = form.pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  Fields fields;
  int group = 1;
  if (form.hasDate) {
    fields.month = monthFromAbbreviation(match.captured(group++));
    fields.day = match.captured(group++).toInt();
    if (fields.month == 0 || fields.day < 1 || fields.day > 31) return std::nullopt;
    if (form.hasYear) fields.year = match.captured(group++).toInt();
  }
  const int hour = match.captured(group++).toInt();
  if (form.hasMinutes) {
    fields.minute = match.captured(group++).toInt();
    if (fields.minute > 59) return std::nullopt;
  }
  fields.hour = hour24(hour, match.captured(group));
  if (fields.hour < 0) return std::nullopt;
  return fields;
}

// The moment the zone's clock shows `date` and `time`; a time that the zone skips (a
// daylight-saving jump) becomes the next time that exists.
std::optional<QDateTime> moment(const QDate& date, const QTime& time, const QTimeZone& zone) {
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  // Wall-clock arithmetic is done in UTC, where every minute exists.
  const QDateTime wall(date, time, QTimeZone::utc());
  for (int minutes = 0; minutes <= 3 * 60; ++minutes) {
    const QDateTime step = wall.addSecs(60 * minutes);
    const QDateTime candidate(step.date(), step.time(), zone);
    if (candidate.isValid() && candidate.date() == step.date() && candidate.time() == step.time()) {
      return candidate;
    }
  }
  return std::nullopt;
}

// Every moment at which the zone's clock shows `date` and `time`, earliest first: two on the
// night the clocks go back, when that wall time comes twice (Qt's constructor picks only one
// of them); otherwise the one moment() gives.
std::vector<QDateTime> occurrences(const QDate& date, const QTime& time, const QTimeZone& zone) {
  const std::optional<QDateTime> picked = moment(date, time, zone);
  if (!picked) return {};
  std::vector<QDateTime> found = {*picked};
  // The other occurrence, if any, is the wall time read with the offset the zone uses on the
  // other side of the change.
  const QDateTime wall(date, time, QTimeZone::utc());
  for (const qint64 away : {-86400, 86400}) {
    const int offset = zone.offsetFromUtc(picked->addSecs(away));
    const QDateTime candidate = wall.addSecs(-offset).toTimeZone(zone);
    if (candidate.date() == date && candidate.time() == time &&
        std::find(found.begin(), found.end(), candidate) == found.end()) {
      found.push_back(candidate);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

QString probeDirectory() {
  const QString path =
      QString::fromStdString(ZizoduProtocol::supportDirectory()) + QStringLiteral("/probe");
  QDir().mkpath(path);
  return path;
}

std::optional<QString> findCLI() {
  const QString home = QDir::homePath();
  for (const QString& path :
       {home + QStringLiteral("/.local/bin/claude"), home + QStringLiteral("/.claude/local/claude"),
        QStringLiteral("/opt/homebrew/bin/claude"), QStringLiteral("/usr/local/bin/claude")}) {
    if (isExecutableFile(path)) return path;
  }
  QString shell = qEnvironmentVariable("SHELL");
  if (shell.isEmpty()) shell = AgentEnvironment::loginShell();
  const RunResult result =
      run(shell, {QStringLiteral("-lc"), QStringLiteral("command -v claude")}, kFindTimeoutSeconds);
  if (!result.succeeded()) return std::nullopt;
  // A login shell may print greetings first; the path is what it printed last.
  const QStringList lines = nonEmptyLines(result.output);
  if (lines.isEmpty() || !isExecutableFile(lines.last())) return std::nullopt;
  return lines.last();
}

FetchResult fetch(const QString& cli, double timeoutSeconds) {
  const RunResult run = ClaudeUsageProbe::run(
      cli,
      {QStringLiteral("-p"), QStringLiteral("/usage"), QStringLiteral("--no-session-persistence"),
       QStringLiteral("--settings"), QStringLiteral(R"({"disableAllHooks":true})")},
      timeoutSeconds, probeDirectory());
  FetchResult result;
  if (!run.succeeded()) {
    result.failure = run.failure;
    result.launchError = run.launchError;
    return result;
  }
  const QString lower = run.output.toLower();
  for (const char* phrase : {"not logged in", "please run /login", "invalid api key"}) {
    if (lower.contains(QLatin1String(phrase))) {
      result.failure = Failure::notSignedIn;
      return result;
    }
  }
  result.meters = parse(run.output);
  if (result.meters.empty()) result.failure = Failure::unparseable;
  return result;
}

std::vector<UsageMeter> parse(const QString& output, const QDateTime& now) {
  static const QRegularExpression line(
      QStringLiteral("^Current (session|week)(?: \\((.+?)\\))?: ([0-9.]+)% used"
                     "(?: \u00B7 resets (.+?)(?: \\(([^)]+)\\))?)?$"));
  std::vector<UsageMeter> meters;
  for (const QString& raw : nonEmptyLines(output)) {
    const QRegularExpressionMatch match = line.match(trimSpacesAndTabs(raw));
    if (!match.hasMatch()) continue;
    bool ok = false;
    const double percent = match.captured(3).toDouble(&ok);
    if (!ok) continue;

    UsageMeter meter;
    meter.agent = AgentKind::claude;
    const QString qualifier = match.captured(2);
    if (match.captured(1) == QLatin1String("session")) {
      meter.label = QStringLiteral("5-hour");
    } else if (qualifier.isEmpty() || qualifier == QLatin1String("all models")) {
      meter.label = QStringLiteral("Weekly");
    } else {
      meter.label = QStringLiteral("Weekly \u00B7 ") + qualifier;
    }
    meter.percent = percent;
    if (match.hasCaptured(4)) {
      std::optional<QTimeZone> zone;
      const QByteArray zoneName = match.captured(5).toUtf8();
      if (!zoneName.isEmpty() && QTimeZone::isTimeZoneIdAvailable(zoneName)) {
        zone = QTimeZone(zoneName);
      }
      meter.resetsAt = resetDate(match.captured(4), zone, now);
    }
    meter.severity = usageSeverity(percent);
    meters.push_back(std::move(meter));
  }
  return meters;
}

std::optional<QDateTime> resetDate(const QString& text, const std::optional<QTimeZone>& timeZone,
                                   const QDateTime& now) {
  const QTimeZone zone = timeZone.value_or(QTimeZone::systemTimeZone());
  QString cleaned = text;
  cleaned.replace(QStringLiteral(" at "), QStringLiteral(" "));
  const QDateTime nowInZone = now.toTimeZone(zone);

  for (const DateForm& form : dateForms()) {
    const std::optional<Fields> fields = read(form, cleaned);
    if (!fields) continue;
    const QTime time(fields->hour, fields->minute);
    if (form.hasDate && form.hasYear) {
      if (auto result = moment(QDate(fields->year, fields->month, fields->day), time, zone)) {
        return result;
      }
      continue;
    }
    if (form.hasDate) {
      const std::optional<QDateTime> thisYear =
          moment(QDate(nowInZone.date().year(), fields->month, fields->day), time, zone);
      if (!thisYear) continue;
      if (thisYear->secsTo(now) > 86400) {
        const QDateTime nextYear = thisYear->addYears(1);
        return nextYear.isValid() ? nextYear : *thisYear;
      }
      return thisYear;
    }
    // A time alone: the first moment after now at which the clock shows it, today or on a
    // following day; of a time that comes twice, the first occurrence.
    for (int days = 0; days <= 2; ++days) {
      for (const QDateTime& candidate : occurrences(nowInZone.date().addDays(days), time, zone)) {
        if (candidate > now) return candidate;
      }
    }
  }
  return std::nullopt;
}

}  // namespace ClaudeUsageProbe
