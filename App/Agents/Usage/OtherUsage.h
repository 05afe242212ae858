#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "Agents/Usage/UsageMeter.h"

// The usage meters of Amp (from the text its program prints for "usage") and of OpenCode
// (the spend recorded in its local SQLite database). Every meter made here has an empty
// severity. Blocking and stateless; runs on the usage tracker's queue.
namespace OtherUsage {

// Runs `cli usage` (20 s time-out) and parses what it prints, whatever its exit status. Empty
// when the program cannot start or does not finish in time. `timeoutSeconds` is shortened
// only by tests.
std::vector<UsageMeter> amp(const QString& cli,
                            const QDateTime& now = QDateTime::currentDateTimeUtc(),
                            double timeoutSeconds = 20);

// The meters of the Amp program's text, in line order: "Today" and "Free" from the
// "Amp Free:" line, "Plan" from a "Tier:" line (resetting `now` plus the days left), and the
// text meter "Left" from a "credits:" line. Percentages are clamped to 0…100.
std::vector<UsageMeter> parseAmp(const QString& text,
                                 const QDateTime& now = QDateTime::currentDateTimeUtc());

// OpenCode's spend since the start of today and over the 7 local days ending today, as the
// text meters "Today" and "7 days" ("$%.2f"). Empty when the database file does not exist, is
// not a regular file, or either query fails.
std::vector<UsageMeter> openCode(const QString& database, const QDateTime& now);

// The summed cost of the assistant messages created at or after `since`, from the database
// opened read-only (waiting up to 500 ms for a writer's lock). Nothing when it is not a
// regular file (a named pipe or a device is never opened) or cannot be opened or queried.
std::optional<double> spend(const QString& database, const QDateTime& since);

}  // namespace OtherUsage
