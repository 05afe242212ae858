/*
 * Gathers usage meters for two agents by different routes. For Amp it runs the command-line
 * program and matches each line of its output against a few known wordings, turning the share
 * remaining into the share used. For OpenCode it sums message costs in an SQLite database over two
 * periods that both end now. Nothing is kept between calls, and a failed run or query yields an
 * empty list instead of an error.
 */
#include "Agents/Usage/OtherUsage.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "Agents/Usage/ClaudeUsageProbe.h"
#include "Agents/Usage/UsageText.h"

namespace OtherUsage {

namespace {

// How long SQLite keeps retrying while another connection holds a lock, before the query fails.
constexpr int kBusyTimeoutMs = 500;

UsageMeter meter(AgentKind agent, const QString& label, double percent) {
  UsageMeter result;
  result.agent = agent;
  result.label = label;
  result.percent = percent;
  return result;
}

// Keeps a figure outside the scale on it: 120% remaining would otherwise give -20% used.
double clampPercent(double value) { return std::clamp(value, 0.0, 100.0); }

// Holds exactly one capturing group, the decimal part being non-capturing, so the patterns built
// from it can count their captures by the number of amounts.
const QString kAmount = QStringLiteral(R"((\d+(?:\.\d+)?))");

// A percentage is tried before a pair of dollar amounts. "30% remaining" gives 70 used, and "$4 /
// $10 remaining" gives (1 - 0.4) * 100 = 60 used.
std::optional<UsageMeter> freeLine(const QString& line) {
  static const QRegularExpression remaining(kAmount + QStringLiteral(R"(%\s+remaining)"));
  static const QRegularExpression dollars(QStringLiteral(R"(\$)") + kAmount +
                                          QStringLiteral(R"(\s*/\s*\$)") + kAmount +
                                          QStringLiteral(R"(\s+remaining)"));
  if (const auto match = remaining.match(line); match.hasMatch()) {
    return meter(AgentKind::amp, QStringLiteral("Today"),
                 clampPercent(100 - match.captured(1).toDouble()));
  }
  if (const auto match = dollars.match(line); match.hasMatch()) {
    const double left = match.captured(1).toDouble();
    const double allowance = match.captured(2).toDouble();
    // A zero allowance would divide by zero, so such a line gives no meter.
    if (allowance > 0) {
      return meter(AgentKind::amp, QStringLiteral("Free"),
                   clampPercent((1 - left / allowance) * 100));
    }
  }
  return std::nullopt;
}

// The percentage is required and the day count optional: "remaining (25%)" gives 75 used, and "in
// 3 days" on the same line adds a reset 259200 seconds after now.
std::optional<UsageMeter> tierLine(const QString& line, const QDateTime& now) {
  static const QRegularExpression remaining(QStringLiteral(R"(remaining \()") + kAmount +
                                            QStringLiteral(R"(%\))"));
  static const QRegularExpression days(QStringLiteral(R"(in (\d+) days?)"));
  const auto match = remaining.match(line);
  if (!match.hasMatch()) return std::nullopt;
  UsageMeter plan = meter(AgentKind::amp, QStringLiteral("Plan"),
                          clampPercent(100 - match.captured(1).toDouble()));
  if (const auto left = days.match(line); left.hasMatch()) {
    bool ok = false;
    const qint64 count = left.captured(1).toLongLong(&ok);
    // A day count no calendar reaches leaves the plan without a reset time.
    if (ok && count <= 1'000'000) plan.resetsAt = now.addSecs(count * 86400);
  }
  return plan;
}

// A balance has no total to measure against, so the percentage stays 0 and the amount is carried
// as text, with its digits as printed.
std::optional<UsageMeter> creditsLine(const QString& line) {
  static const QRegularExpression remaining(QStringLiteral(R"(\$)") + kAmount +
                                            QStringLiteral(R"(\s+remaining)"));
  const auto match = remaining.match(line);
  if (!match.hasMatch()) return std::nullopt;
  UsageMeter left = meter(AgentKind::amp, QStringLiteral("Left"), 0);
  left.text = QLatin1Char('$') + match.captured(1);
  return left;
}

UsageMeter spendMeter(const QString& label, double amount) {
  UsageMeter result = meter(AgentKind::opencode, label, 0);
  result.text = QString::asprintf("$%.2f", amount);
  return result;
}

}  // namespace

std::vector<UsageMeter> amp(const QString& cli, const QDateTime& now, double timeoutSeconds) {
  const ClaudeUsageProbe::RunResult run =
      ClaudeUsageProbe::run(cli, {QStringLiteral("usage")}, timeoutSeconds);
  if (!run.succeeded()) return {};
  return parseAmp(run.output, now);
}

// Each line goes to the first branch whose marker it holds, and a line that branch cannot read is
// dropped, not offered to the next. Only the credits marker is matched in any letter case.
std::vector<UsageMeter> parseAmp(const QString& text, const QDateTime& now) {
  std::vector<UsageMeter> meters;
  for (const QString& raw : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QString line = trimSpacesAndTabs(raw);
    std::optional<UsageMeter> made;
    if (line.startsWith(QLatin1String("Amp Free:"))) {
      made = freeLine(line);
    } else if (line.contains(QLatin1String("Tier:"))) {
      made = tierLine(line, now);
    } else if (line.toLower().contains(QLatin1String("credits:"))) {
      made = creditsLine(line);
    }
    if (made) meters.push_back(std::move(*made));
  }
  return meters;
}

// Sums the cost of assistant messages created at or after `since`. Nothing means the database
// could not be read, whereas 0 means it was read and held no cost for the period.
std::optional<double> spend(const QString& database, const QDateTime& since) {
  // A plain path with the read-only flag: the path is never spliced into a URI, so no
  // character in it can change how the file is opened.
  const QByteArray path = QFile::encodeName(database);
  // SQLite opens the path as it finds it, and opening a named pipe waits for a writer that
  // may never come, holding the usage queue and every meter behind it. Only a regular file
  // is handed to it.
  struct stat info {};
  if (stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails, and it must be closed;
    // closing a null one does nothing.
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_stmt* statement = nullptr;
  // SUM over no rows is NULL, which COALESCE turns into 0.
  const char* query =
      "SELECT COALESCE(SUM(json_extract(data, '$.cost')), 0) FROM message "
      "WHERE json_extract(data, '$.role') = 'assistant' AND time_created >= ?1";
  if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_bind_int64(statement, 1, since.toMSecsSinceEpoch());
  std::optional<double> result;
  // Any other outcome, such as a lock held past the busy time-out, leaves the result empty.
  if (sqlite3_step(statement) == SQLITE_ROW) result = sqlite3_column_double(statement, 0);
  // The statement has to go first: sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

// Both periods start at a local day's beginning. If either sum fails no meter is returned, so one
// figure is never shown without the other.
std::vector<UsageMeter> openCode(const QString& database, const QDateTime& now) {
  if (!QFileInfo::exists(database)) return {};
  const QDate today = now.toLocalTime().date();
  const QDateTime startOfToday = today.startOfDay();
  // Today counts as one of the seven days: on the 10th the period starts on the 4th.
  QDateTime startOfWeek = today.addDays(-6).startOfDay();
  if (!startOfWeek.isValid()) startOfWeek = startOfToday;

  const std::optional<double> todays = spend(database, startOfToday);
  if (!todays) return {};
  const std::optional<double> weeks = spend(database, startOfWeek);
  if (!weeks) return {};
  return {spendMeter(QStringLiteral("Today"), *todays),
          spendMeter(QStringLiteral("7 days"), *weeks)};
}

}  // namespace OtherUsage
