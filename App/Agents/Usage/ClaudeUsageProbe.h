#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The Claude usage probe and the process runner that the agent side shares with it. A
// namespace of static functions, never instantiated.
namespace ClaudeUsageProbe {

// Why a probe gave no reading. The runner itself reports timedOut, and unparseable for a
// program that printed more than a megabyte (it is ended then).
enum class Failure { cliNotFound, notSignedIn, timedOut, unparseable };

// The outcome of run(): the output, or why there is none.
struct RunResult {
  QString output;                  // the whole combined output; empty on failure
  std::optional<Failure> failure;  // timedOut when the program outlived the time-out,
                                   // unparseable when it printed past the output limit
  int launchError = 0;             // errno when the program could not be started

  bool succeeded() const { return !failure && launchError == 0; }
  // "" on success; the platform's text for a launch error; "timed out" for a time-out;
  // "output too large" past the output limit.
  QString errorDescription() const;
};

// Runs `executable` (an absolute path) with `arguments` and no shell in between, waits at most
// `timeoutSeconds`, and returns standard output and standard error as one text, decoded as
// UTF-8 with every invalid sequence replaced by U+FFFD and not trimmed. The child reads
// /dev/null, runs in `directory` when one is given, and gets this process's environment
// without the variables named "CLAUDECODE" or beginning with "CLAUDE_CODE_", and with
// "NO_COLOR" set to "1". The exit status is not examined: the caller judges the text. A program
// that prints more than a megabyte is ended and the run fails (unparseable).
//
// Blocks its thread for up to the time-out; never call it on the main thread.
RunResult run(const QString& executable, const QStringList& arguments, double timeoutSeconds,
              const std::optional<QString>& directory = std::nullopt);

}  // namespace ClaudeUsageProbe
