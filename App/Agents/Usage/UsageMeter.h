#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "Shared/ZizoduProtocol.h"

// One usage-limit figure of one agent, as every usage source hands it over: a share of a
// limit drawn as a bar, or (with `text`) a money amount shown instead of a bar. A plain value;
// any thread.
struct UsageMeter {
  AgentKind agent = AgentKind::claude;
  QString label;                      // "5-hour", "Weekly", "Today", "7 days", …
  double percent = 0;                 // used share in percent; 0 for a text meter
  std::optional<QDateTime> resetsAt;  // when the window resets; absent when the source is silent
  QString severity;                   // "normal", "warning", "critical"; empty for Amp and OpenCode
  std::optional<QString> text;        // set only for a text meter ("$12.50")

  // The agent's raw value, a colon and the label ("codex:5-hour"). Two meters of one agent
  // with one label share it even when their other fields differ.
  QString id() const;

  // Over all six fields; reset times compare as moments.
  bool operator==(const UsageMeter&) const = default;
};

size_t qHash(const UsageMeter& meter, size_t seed = 0);

// The level of a used percentage for Claude Code and Codex meters: "critical" from 90,
// "warning" from 75, else "normal".
QString usageSeverity(double percent);
