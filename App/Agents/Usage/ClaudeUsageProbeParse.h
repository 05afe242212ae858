#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>
#include <vector>

#include "Agents/Usage/ClaudeUsageProbe.h"
#include "Agents/Usage/UsageMeter.h"

// Claude Code's usage limits, read by running its own program with "/usage" and reading the
// lines that report the current session and week. Every function blocks (the program may run
// up to 30 s) and shares no state: call them off the main thread, normally on the usage
// tracker's queue.
namespace ClaudeUsageProbe {

// The folder "probe" in the support directory, where the usage command runs. Created (with
// its parents) on every call when missing; a failure to create it is left for the run to meet.
QString probeDirectory();

// The Claude program: the first executable of ~/.local/bin/claude, ~/.claude/local/claude,
// /opt/homebrew/bin/claude and /usr/local/bin/claude, else the last line that the user's login
// shell prints for "command -v claude" (up to 5 s) when it names an executable file. Nothing
// when none is found.
std::optional<QString> findCLI();

// What one fetch gave: the meters, or why there are none.
struct FetchResult {
  std::vector<UsageMeter> meters;  // never empty when the fetch succeeded
  std::optional<Failure> failure;  // notSignedIn, unparseable or timedOut
  int launchError = 0;             // errno when the program could not be started

  bool succeeded() const { return !failure && launchError == 0; }
};

// Runs `cli -p /usage --no-session-persistence --settings {"disableAllHooks":true}` in
// probeDirectory() with a 30 s time-out. An output that mentions "not logged in",
// "please run /login" or "invalid api key" (any letter case) fails with notSignedIn whatever
// else it holds; one without a usage line fails with unparseable. The runner's time-out and
// launch errors pass through unchanged. `timeoutSeconds` is shortened only by tests.
FetchResult fetch(const QString& cli, double timeoutSeconds = 30);

// The meters of the program's usage lines ("Current session: 12% used · resets 3pm
// (Europe/Paris)", "Current week (all models): …"), in line order; empty when there are none.
// `now` is the moment reset texts are read against.
std::vector<UsageMeter> parse(const QString& output,
                              const QDateTime& now = QDateTime::currentDateTimeUtc());

// The moment a reset text names ("Jan 5 at 3:30pm", "Mar 2, 2026 9am", "3pm", "11:15am"), read
// in `timeZone` or else the system's zone. A date without a year takes this year, or next year
// when that lies more than a day before `now`; a time alone means its next occurrence after
// `now`. Nothing for a text in none of these forms.
std::optional<QDateTime> resetDate(const QString& text, const std::optional<QTimeZone>& timeZone,
                                   const QDateTime& now);

}  // namespace ClaudeUsageProbe
