/*
 * Finds where each agent keeps its configuration and its program, and tells whether an agent is
 * present. A shell script built by probeScript() runs in the user's login shell, its output is
 * parsed into name and value pairs, and locationsFromProbe() lays those over the built-in
 * defaults. The result is one Locations record behind a mutex, which current() copies out and
 * setCurrent() swaps whole. resolve() ties the steps together: it probes on a pool thread, then
 * publishes on the main thread. A failed probe still yields a usable record, because defaults and
 * fallback paths fill each gap.
 */
#include "Agents/Hooks/AgentEnvironment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <memory>
#include <mutex>

#include "Agents/Usage/ClaudeUsageProbe.h"
#include "Platform/AppRegistry.h"
#include "Runtime/MainThread.h"

namespace AgentEnvironment {

namespace {

// Applies to each shell run, not to the probe as a whole; probe() may make two.
constexpr double kProbeTimeoutSeconds = 6;
// The line break is part of the marker, so the text after it starts at the first value line.
// probeScript() spells the same word in its printf; the two must change together.
const QString kMarker = QStringLiteral("__TAMBERLYN__\n");

std::mutex currentMutex;
std::shared_ptr<const Locations> currentLocations;  // guarded by currentMutex

// Adds a slash only where the folder lacks one, so the root folder "/" and "etc" give "/etc", not
// "//etc".
QString join(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A leading "~" stands for the home folder; the result names a folder, so trailing slashes go.
QString expandFolder(QString path, const QString& home) {
  if (path == QLatin1String("~")) {
    path = home;
  } else if (path.startsWith(QLatin1String("~/"))) {
    // mid(1) drops the tilde but keeps the slash: "~/work/" with home "/home/ann" becomes
    // "/home/ann/work/", and the loop below then trims it to "/home/ann/work". The loop stops at
    // one character so that "/" survives. Forms such as "~bob" stay as they are.
    path = home + path.mid(1);
  }
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

// Only absolute paths pass. `command -v` can also print an alias definition or the bare name of a
// function, and those must not be stored as a program path. stat() follows symbolic links, so a
// link to an executable file counts, while a folder does not.
bool isExecutableFile(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return false;
  const QByteArray bytes = QFile::encodeName(path);
  struct stat info {};
  return stat(bytes.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(bytes.constData(), X_OK) == 0;
}

// Accepts files and folders alike. A symbolic link whose target is gone counts as absent, since
// stat() follows it.
bool exists(const QString& path) {
  struct stat info {};
  return stat(QFile::encodeName(path).constData(), &info) == 0;
}

// Paths whose presence shows that the agent has been used here. Some hang on the configuration
// folder and so move with the probed variables; others are fixed below the home folder, such as
// ".claude.json" and the OpenCode database. at() throws when `dirs` lacks the agent, so a record
// given to setCurrent() needs a folder for every kind.
QStringList markerPaths(AgentKind kind, const Locations& where) {
  const QString d = where.dirs.at(kind);
  const QString& h = where.home;
  switch (kind) {
    case AgentKind::claude: return {join(d, "projects"), join(h, ".claude.json")};
    case AgentKind::codex:
      return {join(d, "config.toml"), join(d, "auth.json"), join(d, "sessions")};
    case AgentKind::cursor: return {join(d, "cli-config.json")};
    case AgentKind::opencode: return {join(h, ".local/share/opencode/opencode.db")};
    case AgentKind::amp: return {join(d, "settings.json"), join(d, "settings.jsonc")};
    case AgentKind::devin: return {join(h, ".local/share/devin")};
    case AgentKind::gemini:
      return {join(d, "oauth_creds.json"), join(d, "google_accounts.json"),
              join(d, "installation_id"), join(d, "tmp")};
    case AgentKind::copilot:
      return {join(d, "config.json"), join(d, "session-state"), join(d, "logs")};
  }
  return {};
}

}  // namespace

// `xdgConfig` replaces only the base of the three agents that use it; the dot-folders of the other
// five depend on `home` alone.
Locations Locations::standard(const QString& home, const std::optional<QString>& xdgConfig) {
  const QString base = xdgConfig ? *xdgConfig : join(home, ".config");
  Locations result;
  result.home = home;
  result.dirs = {
      {AgentKind::claude, join(home, ".claude")},   {AgentKind::codex, join(home, ".codex")},
      {AgentKind::cursor, join(home, ".cursor")},   {AgentKind::opencode, join(base, "opencode")},
      {AgentKind::amp, join(base, "amp")},          {AgentKind::devin, join(base, "devin")},
      {AgentKind::gemini, join(home, ".gemini")},   {AgentKind::copilot, join(home, ".copilot")},
  };
  return result;
}

// The order of the fallbacks matters, because firstExecutable() takes the first hit. The loop at
// the end appends the general Linux folders after the agent's own list and skips paths already
// there: for claude only "/usr/bin/claude" is new, while cursor-agent gains both "/usr/local/bin"
// and "/usr/bin".
Cli cli(AgentKind kind, const QString& h) {
  Cli result;
  switch (kind) {
    case AgentKind::claude:
      result = {"claude",
                {h + "/.local/bin/claude", h + "/.claude/local/claude", "/opt/homebrew/bin/claude",
                 "/usr/local/bin/claude"}};
      break;
    case AgentKind::codex:
      result = {"codex", {"/opt/homebrew/bin/codex", "/usr/local/bin/codex", h + "/.local/bin/codex"}};
      break;
    case AgentKind::cursor: result = {"cursor-agent", {h + "/.local/bin/cursor-agent"}}; break;
    case AgentKind::opencode:
      result = {"opencode",
                {h + "/.opencode/bin/opencode", "/opt/homebrew/bin/opencode",
                 "/usr/local/bin/opencode", h + "/.local/bin/opencode"}};
      break;
    case AgentKind::amp:
      result = {"amp",
                {h + "/.amp/bin/amp", h + "/.local/bin/amp", "/opt/homebrew/bin/amp",
                 "/usr/local/bin/amp"}};
      break;
    case AgentKind::devin: result = {"devin", {h + "/.local/bin/devin"}}; break;
    case AgentKind::gemini:
      result = {"gemini",
                {"/opt/homebrew/bin/gemini", "/usr/local/bin/gemini", h + "/.local/bin/gemini"}};
      break;
    case AgentKind::copilot:
      result = {"copilot",
                {"/opt/homebrew/bin/copilot", "/usr/local/bin/copilot", h + "/.local/bin/copilot"}};
      break;
  }
  // Linux installs these programs in the usual system and per-user folders as well.
  for (const QString& folder : {QStringLiteral("/usr/local/bin/"), QStringLiteral("/usr/bin/"),
                                h + QStringLiteral("/.local/bin/")}) {
    if (!result.fallbacks.contains(folder + result.name)) result.fallbacks << folder + result.name;
  }
  return result;
}

// An agent with an empty list can be detected only by its program path or its marker files.
QStringList desktopApps(AgentKind kind) {
  switch (kind) {
    case AgentKind::claude: return {"com.anthropic.claudefordesktop"};
    case AgentKind::codex: return {"com.openai.codex"};
    case AgentKind::cursor: return {"com.todesktop.230313mzl4w4u92"};
    case AgentKind::opencode: return {"ai.opencode.desktop", "ai.opencode.desktop.beta"};
    case AgentKind::amp: return {"com.ampcode.amp.macos"};
    case AgentKind::devin: return {"com.exafunction.windsurf"};
    case AgentKind::gemini:
    case AgentKind::copilot: return {};
  }
  return {};
}

std::optional<QString> firstExecutable(const QStringList& paths) {
  for (const QString& path : paths) {
    if (isExecutableFile(path)) return path;
  }
  return std::nullopt;
}

// The defaults are created on the first read, under the same lock that setCurrent() takes, so they
// cannot overwrite a record published earlier. The return value is a copy, which the caller may
// keep while the record is replaced.
Locations current() {
  std::lock_guard lock(currentMutex);
  if (!currentLocations) {
    currentLocations = std::make_shared<const Locations>(Locations::standard(QDir::homePath()));
  }
  return *currentLocations;
}

void setCurrent(Locations locations) {
  // The new record is built before the lock is taken, which leaves only the pointer swap inside
  // it.
  auto snapshot = std::make_shared<const Locations>(std::move(locations));
  std::lock_guard lock(currentMutex);
  currentLocations = std::move(snapshot);
}

// The home folder is left empty because only the program names are used here. The leading line
// break puts the marker on its own line even if a start-up file printed text without ending it.
// eval turns each variable's name into its value; an unset one prints as "CODEX_HOME=", which the
// parser drops, as it does for a program that `command -v` does not find.
QString probeScript() {
  QStringList names;
  for (AgentKind kind : kAllAgentKinds) names << cli(kind, QString()).name;
  return QStringLiteral(
             "printf '\\n__TAMBERLYN__\\n'; for v in CLAUDE_CONFIG_DIR CODEX_HOME XDG_CONFIG_HOME "
             "GEMINI_CLI_HOME COPILOT_HOME; do eval \"printf '%s=%s\\n' $v \\\"\\$$v\\\"\"; done; "
             "for c in ") +
         names.join(QLatin1Char(' ')) +
         QStringLiteral("; do printf 'cli.%s=%s\\n' \"$c\" \"$(command -v \"$c\")\"; done");
}

std::map<QString, QString> parseProbeOutput(const QString& output) {
  std::map<QString, QString> values;
  // Whatever the shell's start-up files printed before the marker is ignored.
  const qsizetype marker = output.indexOf(kMarker);
  if (marker < 0) return values;
  const QString rest = output.mid(marker + kMarker.size());
  for (const QString& raw : rest.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    qsizetype start = 0;
    while (start < raw.size() && raw[start] == QLatin1Char('=')) ++start;
    // Leading equals signs are skipped and the next one ends the name, so "==A=b=c" gives the name
    // "A" and the value "b=c". Lines without a name or without an equals sign are noise and are
    // passed over.
    const qsizetype equals = raw.indexOf(QLatin1Char('='), start);
    if (equals < 0 || equals == start) continue;
    const QString value = raw.mid(equals + 1);
    bool blank = true;
    for (QChar c : value) {
      if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) blank = false;
    }
    // Blank values are left out, so that a variable set to nothing leaves the default in force. If
    // a name occurs twice, the later value wins.
    if (value.isEmpty() || blank) continue;
    values[raw.mid(start, equals - start)] = value;
  }
  return values;
}

Locations locationsFromProbe(const std::map<QString, QString>& values, const QString& home) {
  auto value = [&](const char* name) -> std::optional<QString> {
    const auto it = values.find(QString::fromLatin1(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
  std::optional<QString> base;
  // This has to come before standard(), which derives the opencode, amp and devin folders from it.
  if (auto xdg = value("XDG_CONFIG_HOME")) base = expandFolder(*xdg, home);
  Locations result = Locations::standard(home, base);
  if (auto dir = value("CLAUDE_CONFIG_DIR")) result.dirs[AgentKind::claude] = expandFolder(*dir, home);
  if (auto dir = value("CODEX_HOME")) result.dirs[AgentKind::codex] = expandFolder(*dir, home);
  if (auto dir = value("GEMINI_CLI_HOME")) {
    // Unlike the other variables, this one names the parent folder: "/data/" gives
    // "/data/.gemini".
    result.dirs[AgentKind::gemini] = join(expandFolder(*dir, home), ".gemini");
  }
  if (auto dir = value("COPILOT_HOME")) result.dirs[AgentKind::copilot] = expandFolder(*dir, home);

  for (AgentKind kind : kAllAgentKinds) {
    const Cli program = cli(kind, home);
    const auto found = value(("cli." + program.name).toUtf8().constData());
    // The shell's answer is checked on disk before it is believed; an alias text or a stale path
    // falls through to the fallbacks. With no hit there either, the agent gets no entry in `clis`,
    // which isInstalled() relies on.
    if (found && isExecutableFile(*found)) {
      result.clis[kind] = *found;
    } else if (auto fallback = firstExecutable(program.fallbacks)) {
      result.clis[kind] = *fallback;
    }
  }
  return result;
}

QString loginShell() {
  const QString shell = qEnvironmentVariable("SHELL");
  if (!shell.isEmpty()) return shell;
  // An account without a shell entry may have a null or an empty field; both lead to /bin/sh.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_shell && *entry->pw_shell) {
    return QString::fromLocal8Bit(entry->pw_shell);
  }
  return QStringLiteral("/bin/sh");
}

Locations probe(const QString& home) {
  const QString shell = loginShell();
  const QString script = probeScript();
  std::map<QString, QString> values;
  // The interactive login shell comes first because many users set PATH and variables in files
  // that only interactive shells read. The plain login shell is tried when that run fails or
  // prints no marker. If both fail, `values` stays empty and the record is built from defaults and
  // fallback paths.
  for (const char* flags : {"-ilc", "-lc"}) {
    const auto run = ClaudeUsageProbe::run(shell, {QString::fromLatin1(flags), script},
                                           kProbeTimeoutSeconds);
    if (run.succeeded() && run.output.contains(kMarker)) {
      values = parseProbeOutput(run.output);
      break;
    }
  }
  return locationsFromProbe(values, home);
}

void resolve(std::function<void()> then) {
  // The home folder is read before the work leaves the calling thread, so a later setCurrent()
  // does not alter the probe already queued.
  const QString home = current().home;
  QThreadPool::globalInstance()->start([home, then = std::move(then)] {
    Locations resolved = probe(home);
    postToMain([resolved = std::move(resolved), then] {
      // Publishing comes before the callback, so `then` already sees the new locations through
      // current().
      setCurrent(resolved);
      if (then) then();
    });
  });
}

bool isInstalled(AgentKind kind) {
  // One snapshot serves all three checks, so program paths and folders come from the same record
  // even if it is replaced meanwhile. The map lookup comes first because it needs no disk access.
  const Locations where = current();
  if (where.clis.count(kind)) return true;
  for (const QString& identifier : desktopApps(kind)) {
    if (AppRegistry::shared().isInstalled(identifier)) return true;
  }
  for (const QString& path : markerPaths(kind, where)) {
    if (exists(path)) return true;
  }
  return false;
}

}  // namespace AgentEnvironment
