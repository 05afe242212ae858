#include "Agents/Jumper/HerdrFocus.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <optional>

#include "Agents/Sessions/ProcessContextValue.h"
#include "Platform/FileChecks.h"

namespace TerminalJumper {

namespace {

constexpr int kDeadlineMs = 3000;
constexpr int kReapMs = 1000;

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
  QProcess herdr;
  herdr.setProgram(*program);
  herdr.setArguments({QStringLiteral("agent"), QStringLiteral("focus"), pane});
  herdr.setProcessEnvironment(environment);
  herdr.setStandardInputFile(QProcess::nullDevice());
  herdr.setStandardOutputFile(QProcess::nullDevice());
  herdr.setStandardErrorFile(QProcess::nullDevice());
  herdr.start();
  if (!herdr.waitForStarted(kDeadlineMs)) return false;
  if (!herdr.waitForFinished(kDeadlineMs)) {
    herdr.terminate();
    if (!herdr.waitForFinished(kReapMs)) {
      herdr.kill();
      herdr.waitForFinished(kReapMs);
    }
    return false;
  }
  return herdr.exitStatus() == QProcess::NormalExit && herdr.exitCode() == 0;
}

}  // namespace TerminalJumper
