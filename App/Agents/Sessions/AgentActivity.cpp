/*
 * Counts prompts per agent and local day and keeps the counts in the settings. Each agent's map,
 * from day key to whole number, is read on first use and then shared by recordPrompt(), which
 * changes it and writes it back whole, and prompts(), which only sums it. The shared map has no
 * lock, so calls must not overlap on different threads.
 */
#include "Agents/Sessions/AgentActivity.h"

#include <QVariantMap>
#include <map>

#include "Agents/Sessions/AgentKindInfo.h"
#include "Preferences/SettingsWriter.h"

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

// The agent's day counts as stored; empty when missing or when any part of the value is
// malformed.
QVariantMap storedCounts(AgentKind agent) {
  const QVariant stored = SettingsWriter::shared().value(AgentActivity::key(agent));
  if (stored.typeId() != QMetaType::QVariantMap) return {};
  QVariantMap counts = stored.toMap();
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    // One value of another type discards the agent's whole map, so callers can add and sum without
    // checking types.
    if (!isWholeNumber(it.value())) return {};
  }
  return counts;
}

// The counts read so far, and changed since: the settings are read once per agent.
std::map<AgentKind, QVariantMap>& knownCounts() {
  static std::map<AgentKind, QVariantMap> counts;
  return counts;
}

QVariantMap& counts(AgentKind agent) {
  auto& known = knownCounts();
  auto it = known.find(agent);
  // Settings are read only on a miss. References into a std::map survive later insertions, so the
  // returned one stays valid until forgetCounts().
  if (it == known.end()) it = known.emplace(agent, storedCounts(agent)).first;
  return it->second;
}

QString dayKey(const QDate& date) {
  if (!date.isValid()) return QStringLiteral("0000-00-00");
  // Zero padding makes text order equal date order, which the cutoff comparisons rely on.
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
  QVariantMap& known = counts(agent);
  const QString today = day(at);
  known[today] = known.value(today).toLongLong() + 1;
  const QString cutoff = dayBefore(at, kKeptDays);
  for (auto it = known.begin(); it != known.end();) {
    // The cutoff day itself is dropped: a prompt on 2024-05-20 gives the cutoff 2024-05-06 and
    // keeps 05-07 to 05-20, 14 days with today. Erasing returns the next iterator, so the loop
    // must not advance again.
    it = it.key() > cutoff ? std::next(it) : known.erase(it);
  }
  SettingsWriter::shared().setValue(key(agent), known);
}

int prompts(AgentKind agent, int days, const QDateTime& now) {
  const QVariantMap& known = counts(agent);
  // Today counts as one of the days, so days = 1 sums today alone. Asking for more than kKeptDays
  // finds no more than recordPrompt() has kept.
  const QString cutoff = dayBefore(now, days);
  qint64 total = 0;
  for (auto it = known.cbegin(); it != known.cend(); ++it) {
    if (it.key() > cutoff) total += it.value().toLongLong();
  }
  return int(total);
}

// The next use of an agent reads its settings again; references from counts() must not be held
// across this call.
void forgetCounts() { knownCounts().clear(); }

}  // namespace AgentActivity
