#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "Agents/Usage/UsageMeter.h"

// What the usage meters at the foot of the agents tab show for each meter. Pure functions;
// any thread.
namespace UsageMeterText {

// The bar's tone: "critical" for severity "critical" or above 80 %, "caution" for severity
// "warning" or from 50 %, else "calm".
QString tone(const UsageMeter& meter);
QColor toneColor(const QString& tone);

// The block's title: "CLAUDE" for Claude Code, the agent's title in upper case otherwise.
QString blockTitle(AgentKind agent);

// The meters shown as rows: for Claude Code and Codex the first "-hour" meter and the weekly
// one (exactly "Weekly", else the first beginning "Weekly"); for other agents the first two.
std::vector<UsageMeter> rows(AgentKind agent, const std::vector<UsageMeter>& meters);

// "5-hour" → "5h", "Weekly…" → "Week", "7 days" → "7d", any other label unchanged.
QString shortLabel(const QString& label);
// The whole percentage (cut towards zero) and "%".
QString percentText(double percent);
// Time left until `resetsAt`: "0m" when past, minutes below an hour, days from a day, else
// hours; "" without a reset time.
QString countdown(const std::optional<QDateTime>& resetsAt, const QDateTime& now);
// One line per meter: "label: text-or-percent", then ", resets " and the time relative to now
// ("in 3 hours", "in 2 days") when it has a reset time.
QString tooltip(const std::vector<UsageMeter>& meters, const QDateTime& now);

}  // namespace UsageMeterText
