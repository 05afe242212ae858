#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "Agents/Usage/UsageMeter.h"

// Codex's rate-limit windows, read from the newest token-count event in its own session logs
// (the ".jsonl" files anywhere below "<codex folder>/sessions"). Only reads: at most the five
// newest logs are opened, and of each only the last 512 KiB. Synchronous and stateless; runs
// on the usage tracker's queue.
namespace CodexLimits {

inline constexpr qint64 kTailBytes = 512 * 1024;
inline constexpr int kNewestFiles = 5;

// The meters of the newest usable event (the "primary" window first, then "secondary"), or
// nothing when the folder cannot be listed or none of the five newest logs holds one. `now`
// stands in for a line's missing or unreadable "timestamp".
std::optional<std::vector<UsageMeter>> read(const QString& codexFolder, const QDateTime& now);

}  // namespace CodexLimits
