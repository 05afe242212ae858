#include "Agents/Jumper/HerdrFocus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <optional>

#include "Agents/Sessions/ProcessContextValue.h"
#include "Platform/FileChecks.h"

namespace TerminalJumper {

namespace {

constexpr int kDeadlineMs = 3000;
// A killed child ends at once; this only bounds the wait for its exit to be reported.
constexpr int kReapMs = 500;

std::optional<QString> herdrProgram(const ProcessContext& context) {
  if (context.environment && !context.environment->empty()) {
    // A path from a session's context is run only when it is an executable file.
    if (auto given = contextValue(context, "HERDR_BIN_PATH")) {
      return isExecutableFile(*given) ? given : std::nullopt;
    }
  }
  const QString home = QDir::homePath();
  for (const QString& path :
       {QStringLiteral("/opt/homebrew/bin/herdr"), QStringLiteral("/usr/local/bin/herdr"),
        home + QStringLiteral("/.local/bin/herdr"), home + QStringLiteral("/.cargo/bin/herdr")}) {
    if (isExecutableFile(path)) return path;
  }
  return std::nullopt;
}

}  // namespace

bool focusHerdr(const QString& pane, const ProcessContext& context) {
  const std::optional<QString> program = herdrProgram(context);
  if (!program) return false;

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"HERDR_SOCKET_PATH", "HERDR_SESSION"}) {
    if (auto value = contextValue(context, name))
      environment.insert(QString::fromLatin1(name), *value);
  }
  // The 3 s count from the start, for starting and running together.
  QDeadlineTimer deadline(kDeadlineMs);
  QProcess herdr;
  herdr.setProgram(*program);
  herdr.setArguments({QStringLiteral("agent"), QStringLiteral("focus"), pane});
  herdr.setProcessEnvironment(environment);
  herdr.setStandardInputFile(QProcess::nullDevice());
  herdr.setStandardOutputFile(QProcess::nullDevice());
  herdr.setStandardErrorFile(QProcess::nullDevice());
  herdr.start();
  const bool finished = herdr.waitForStarted(int(deadline.remainingTime())) &&
                        herdr.waitForFinished(int(deadline.remainingTime()));
  if (!finished) {
    // Given up at the deadline, killed rather than asked to end: a herdr that ignores SIGTERM
    // must not hold the jump any longer.
    herdr.kill();
    herdr.waitForFinished(kReapMs);
    return false;
  }
  return herdr.exitStatus() == QProcess::NormalExit && herdr.exitCode() == 0;
}

}  // namespace TerminalJumper
