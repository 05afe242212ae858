/*
 * Moves an attached tmux client to a given pane and reports which terminal shows it. focusTmux()
 * takes the socket from the TMUX value, asks the server for the pane's session, lists clients,
 * lets mostRecentClient() choose one and then sends the switch. Each step needs the result of the
 * one before, so a missing socket, program, session or client ends the attempt before anything is
 * switched.
 */
#include "Agents/Jumper/TmuxFocus.h"

#include <QFileInfo>
#include <QStringList>

#include "Agents/Usage/ClaudeUsageProbe.h"

#include "Shared/ProcessTree.h"
#include "Platform/FileChecks.h"

namespace TerminalJumper {

namespace {

constexpr double kCommandTimeoutSeconds = 3;

std::optional<QString> tmuxProgram(const std::optional<QString>& binary) {
  // A path from a session's context is run only when it is an executable file.
  if (binary) return isExecutableFile(*binary) ? binary : std::nullopt;
  // Debian and most Linux distributions install tmux in /usr/bin.
  for (const char* path : {"/opt/homebrew/bin/tmux", "/usr/local/bin/tmux", "/opt/local/bin/tmux",
                           "/run/current-system/sw/bin/tmux", "/usr/bin/tmux"}) {
    if (isExecutableFile(QString::fromLatin1(path))) return QString::fromLatin1(path);
  }
  return std::nullopt;
}

// The bundle identifier of the application in which the process with this id runs.
std::optional<QString> hostApplication(int32_t pid) {
  if (auto app = ProcessTree::outermostApp(pid)) return QString::fromStdString(*app);
  return std::nullopt;
}

}  // namespace

std::optional<TmuxClientLine> mostRecentClient(const QString& listing) {
  std::optional<TmuxClientLine> best;
  long long bestActivity = 0;
  // For "100 41 /dev/ttys001", "250 42 /dev/ttys002" and "250 43 /dev/ttys003" the second line
  // replaces the first, and the third is passed over because 250 is not greater than 250.
  for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A client with an empty tty leaves two fields and is dropped here; the switch needs the tty
    // to name its client.
    if (fields.size() != 3) continue;
    bool ok = false;
    long long activity = fields[0].toLongLong(&ok);
    // An unreadable activity ranks as 0, so such a client is chosen only when no client with a
    // positive activity is listed.
    if (!ok) activity = 0;
    if (best && activity <= bestActivity) continue;
    int pid = fields[1].toInt(&ok);
    // A bad process id does not disqualify the client, since the id serves only to find the
    // hosting application.
    if (!ok) pid = 0;
    best = TmuxClientLine{fields[2], int32_t(pid)};
    bestActivity = activity;
  }
  return best;
}

std::optional<TmuxClient> focusTmux(const QString& pane, const QString& tmux,
                                    const std::optional<QString>& binary) {
  QString socket;
  // A TMUX value such as /tmp/tmux-501/default,1234,0 gives /tmp/tmux-501/default.
  for (const QString& field : tmux.split(QLatin1Char(','))) {
    if (!field.isEmpty()) {
      socket = field;
      break;
    }
  }
  if (socket.isEmpty()) return std::nullopt;
  const std::optional<QString> program = tmuxProgram(binary);
  if (!program) return std::nullopt;

  // The -S option must come before the tmux command, so it is put in front here for each call.
  // Trimming removes the final newline, without which the session name could not be reused as a
  // target.
  auto run = [&](const QStringList& arguments) -> std::optional<QString> {
    const ClaudeUsageProbe::RunResult result = ClaudeUsageProbe::run(
        *program, QStringList{QStringLiteral("-S"), socket} + arguments, kCommandTimeoutSeconds);
    if (!result.succeeded()) return std::nullopt;
    return result.output.trimmed();
  };
  auto pick = [&](const std::optional<QString>& session) -> std::optional<TmuxClientLine> {
    QStringList arguments = {QStringLiteral("list-clients"), QStringLiteral("-F"),
                             QStringLiteral("#{client_activity} #{client_pid} #{client_tty}")};
    if (session) arguments << QStringLiteral("-t") << *session;
    const std::optional<QString> listing = run(arguments);
    if (!listing) return std::nullopt;
    return mostRecentClient(*listing);
  };

  const std::optional<QString> session =
      run({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"), pane,
           QStringLiteral("#{session_name}")});
  if (!session || session->isEmpty()) return std::nullopt;
  std::optional<TmuxClientLine> client = pick(session);
  // When no client is attached to the pane's session, one from any session is taken; switch-client
  // then moves it to the session that holds the pane.
  if (!client) client = pick(std::nullopt);
  if (!client) return std::nullopt;

  // One invocation; the ";" arguments separate three tmux commands.
  run({QStringLiteral("switch-client"), QStringLiteral("-c"), client->tty, QStringLiteral("-t"),
       pane, QStringLiteral(";"), QStringLiteral("select-window"), QStringLiteral("-t"), pane,
       QStringLiteral(";"), QStringLiteral("select-pane"), QStringLiteral("-t"), pane});
  // The application may stay empty when the process leads to none; the caller then has only the
  // tty.
  return TmuxClient{client->tty, hostApplication(client->pid)};
}

}  // namespace TerminalJumper
