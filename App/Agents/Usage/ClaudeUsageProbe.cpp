#include "Agents/Usage/ClaudeUsageProbe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/ProcessRunner.h"

namespace ClaudeUsageProbe {

namespace {

// The most output any of these programs is read for: a usage report, a shell's few lines or a
// tmux listing are a few kilobytes; a program that prints more is broken and is ended.
constexpr size_t kOutputLimit = 1024 * 1024;

// Variables that would make a Claude Code program think it runs inside another session.
bool isInheritedClaudeVariable(const std::string& entry) {
  const std::string name = entry.substr(0, entry.find('='));
  return name == "CLAUDECODE" || name.rfind("CLAUDE_CODE_", 0) == 0;
}

}  // namespace

QString RunResult::errorDescription() const {
  if (launchError != 0) return QString::fromLocal8Bit(std::strerror(launchError));
  if (failure == Failure::timedOut) return QStringLiteral("timed out");
  if (failure == Failure::unparseable) return QStringLiteral("output too large");
  return {};
}

RunResult run(const QString& executable, const QStringList& arguments, double timeoutSeconds,
              const std::optional<QString>& directory) {
  ProcessRunner::Request request;
  request.executable = executable.toStdString();
  for (const QString& argument : arguments) request.arguments.push_back(argument.toStdString());
  for (auto& entry : ProcessRunner::currentEnvironment()) {
    if (isInheritedClaudeVariable(entry) || entry.rfind("NO_COLOR=", 0) == 0) continue;
    request.environment.push_back(std::move(entry));
  }
  request.environment.emplace_back("NO_COLOR=1");
  if (directory) request.directory = directory->toStdString();
  const double millis = std::isfinite(timeoutSeconds) ? std::max(0.0, timeoutSeconds * 1000) : 0;
  request.timeout = std::chrono::milliseconds(static_cast<long long>(millis));
  request.outputLimit = kOutputLimit;

  const ProcessRunner::Result outcome = ProcessRunner::run(request);
  RunResult result;
  switch (outcome.status) {
    case ProcessRunner::Result::Status::exited:
      result.output = QString::fromUtf8(outcome.output.data(), qsizetype(outcome.output.size()));
      break;
    case ProcessRunner::Result::Status::timedOut:
    // Ended at quit counts as not finished in time.
    case ProcessRunner::Result::Status::cancelled:
      result.failure = Failure::timedOut;
      break;
    // Endless output is nothing a caller could read.
    case ProcessRunner::Result::Status::outputTooLarge:
      result.failure = Failure::unparseable;
      break;
    case ProcessRunner::Result::Status::launchFailed:
      result.launchError = outcome.launchError;
      break;
  }
  return result;
}

}  // namespace ClaudeUsageProbe
