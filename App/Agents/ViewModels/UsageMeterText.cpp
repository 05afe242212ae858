/*
 * Turns usage meters into the labels, colours and rows of a compact display, with the current time
 * passed in by the caller. tone() names a state and toneColor() maps that name to a colour, so the
 * strings in the two must stay the same. rows() narrows the meters to a few, while tooltip()
 * writes a line for each meter it is given.
 */
#include "Agents/ViewModels/UsageMeterText.h"

#include <QStringList>
#include <cmath>

#include "Agents/Sessions/AgentKindInfo.h"

namespace UsageMeterText {

QString tone(const UsageMeter& meter) {
  // Severity can raise the tone but not lower it: 85 % with severity "warning" is still critical.
  // Exactly 80 % without a severity is caution.
  if (meter.severity == QLatin1String("critical") || meter.percent > 80) {
    return QStringLiteral("critical");
  }
  if (meter.severity == QLatin1String("warning") || meter.percent >= 50) {
    return QStringLiteral("caution");
  }
  return QStringLiteral("calm");
}

QColor toneColor(const QString& tone) {
  if (tone == QLatin1String("critical")) return QColor::fromRgbF(1.0f, 0.45f, 0.42f, 0.85f);
  if (tone == QLatin1String("caution")) return QColor::fromRgbF(0.96f, 0.8f, 0.38f, 0.85f);
  // Every other name, "calm" included, gets the green.
  return QColor::fromRgbF(0.42f, 0.8f, 0.56f, 0.85f);
}

QString blockTitle(AgentKind agent) {
  if (agent == AgentKind::claude) return QStringLiteral("CLAUDE");
  return AgentKindInfo::title(agent).toUpper();
}

std::vector<UsageMeter> rows(AgentKind agent, const std::vector<UsageMeter>& meters) {
  std::vector<UsageMeter> result;
  if (agent != AgentKind::claude && agent != AgentKind::codex) {
    for (size_t i = 0; i < meters.size() && i < 2; ++i) result.push_back(meters[i]);
    return result;
  }
  // The hour meter is added before the weekly one whatever their order in the input. Either may be
  // missing, so the result has zero to two rows.
  for (const UsageMeter& meter : meters) {
    if (meter.label.endsWith(QLatin1String("-hour"))) {
      result.push_back(meter);
      break;
    }
  }
  // Points into `meters`, which stays unchanged until the copy below. The exact name is sought
  // through the whole list before any prefix, so a longer "Weekly…" label standing earlier does
  // not win over "Weekly".
  const UsageMeter* weekly = nullptr;
  for (const UsageMeter& meter : meters) {
    if (meter.label == QLatin1String("Weekly")) {
      weekly = &meter;
      break;
    }
  }
  if (!weekly) {
    for (const UsageMeter& meter : meters) {
      if (meter.label.startsWith(QLatin1String("Weekly"))) {
        weekly = &meter;
        break;
      }
    }
  }
  if (weekly) result.push_back(*weekly);
  return result;
}

QString shortLabel(const QString& label) {
  if (label.endsWith(QLatin1String("-hour"))) {
    return QString(label).replace(QLatin1String("-hour"), QLatin1String("h"));
  }
  if (label.startsWith(QLatin1String("Weekly"))) return QStringLiteral("Week");
  if (label == QLatin1String("7 days")) return QStringLiteral("7d");
  return label;
}

QString percentText(double percent) {
  // Converting NaN or an infinity to an integer is undefined, so those are caught first.
  if (!std::isfinite(percent)) return QStringLiteral("0%");
  return QString::number(qint64(std::trunc(percent))) + QLatin1Char('%');
}

QString countdown(const std::optional<QDateTime>& resetsAt, const QDateTime& now) {
  if (!resetsAt) return {};
  // Units are cut, not rounded: 7199 s left reads "1h" and 59 s reads "0m".
  const qint64 s = now.msecsTo(*resetsAt) / 1000;
  if (s < 0) return QStringLiteral("0m");
  if (s < 3600) return QString::number(s / 60) + QLatin1Char('m');
  if (s >= 86400) return QString::number(s / 86400) + QLatin1Char('d');
  return QString::number(s / 3600) + QLatin1Char('h');
}

namespace {

// The sign of the difference picks the wording and its size picks the unit: 7200 s gives "in 2
// hours", -90 s gives "1 minute ago". Less than a minute either way gets a phrase without a
// number.
QString relative(const QDateTime& date, const QDateTime& now) {
  const qint64 s = now.msecsTo(date) / 1000;
  const auto phrase = [](qint64 n, const char* unit) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(unit) +
           (n == 1 ? QString() : QStringLiteral("s"));
  };
  const qint64 a = std::llabs(s);
  QString amount;
  if (a < 60) return s >= 0 ? QStringLiteral("in a moment") : QStringLiteral("a moment ago");
  if (a < 3600) {
    amount = phrase(a / 60, "minute");
  } else if (a < 86400) {
    amount = phrase(a / 3600, "hour");
  } else {
    amount = phrase(a / 86400, "day");
  }
  return s >= 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

}  // namespace

QString tooltip(const std::vector<UsageMeter>& meters, const QDateTime& now) {
  QStringList lines;
  for (const UsageMeter& meter : meters) {
    // A meter's own text takes the place of its percentage.
    QString line =
        meter.label + QStringLiteral(": ") + meter.text.value_or(percentText(meter.percent));
    if (meter.resetsAt) line += QStringLiteral(", resets ") + relative(*meter.resetsAt, now);
    lines.append(line);
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace UsageMeterText
