#include "Agents/Sessions/AgentActivity.h"

#include <QSettings>
#include <QVariantMap>

#include "Agents/Sessions/AgentKindInfo.h"

namespace {

constexpr int kKeptDays = 14;

bool isWholeNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

// The agent's day counts; empty when missing or when any part of the value is malformed.
QVariantMap readCounts(const QSettings& settings, AgentKind agent) {
  const QVariant stored = settings.value(AgentActivity::key(agent));
  if (stored.typeId() != QMetaType::QVariantMap) return {};
  QVariantMap counts = stored.toMap();
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (!isWholeNumber(it.value())) return {};
  }
  return counts;
}

QString dayKey(const QDate& date) {
  if (!date.isValid()) return QStringLiteral("0000-00-00");
  return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

// The day key `days` local days before the day of `moment`.
QString dayBefore(const QDateTime& moment, int days) {
  return dayKey(moment.toLocalTime().date().addDays(-days));
}

}  // namespace

namespace AgentActivity {

QString key(AgentKind agent) { return QStringLiteral("activity.") + AgentKindInfo::rawName(agent); }

QString day(const QDateTime& moment) { return dayKey(moment.toLocalTime().date()); }

void recordPrompt(AgentKind agent, const QDateTime& at) {
  QSettings settings;
  QVariantMap counts = readCounts(settings, agent);
  const QString today = day(at);
  counts[today] = counts.value(today).toLongLong() + 1;
  const QString cutoff = dayBefore(at, kKeptDays);
  for (auto it = counts.begin(); it != counts.end();) {
    it = it.key() > cutoff ? std::next(it) : counts.erase(it);
  }
  settings.setValue(key(agent), counts);
}

int prompts(AgentKind agent, int days, const QDateTime& now) {
  const QSettings settings;
  const QVariantMap counts = readCounts(settings, agent);
  const QString cutoff = dayBefore(now, days);
  qint64 total = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.key() > cutoff) total += it.value().toLongLong();
  }
  return int(total);
}

}  // namespace AgentActivity
