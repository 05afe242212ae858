#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

#include "Shared/ZizoduProtocol.h"

// Where each agent lives: the home folder, every agent's configuration folder and the path of
// its command-line program. Starts with built-in defaults and learns once per launch, from a
// probe of the user's login shell, what the shell sets up. A namespace of static functions.
namespace AgentEnvironment {

struct Locations {
  QString home;                      // the user's home folder, without a trailing "/"
  std::map<AgentKind, QString> dirs; // every agent's configuration folder (all eight)
  std::map<AgentKind, QString> clis; // absolute program paths; an agent not found has none

  bool operator==(const Locations&) const = default;

  // The default folders: claude, codex, cursor, gemini and copilot in dot-folders of the home
  // folder; opencode, amp and devin in `xdgConfig`, else in the home folder's ".config".
  static Locations standard(const QString& home, const std::optional<QString>& xdgConfig = {});
};

struct Cli {
  QString name;            // the program name the shell is asked about
  QStringList fallbacks;   // paths tried in order when the shell did not find it
};

// The program's name and its fallback paths for an agent, `home` being the home folder's path.
Cli cli(AgentKind kind, const QString& home);
// The bundle identifiers of an agent's desktop application (none for Gemini CLI and Copilot).
QStringList desktopApps(AgentKind kind);
// The first path at which a file exists that the current user may execute, or nothing.
std::optional<QString> firstExecutable(const QStringList& paths);

// The process-wide record. Any thread may read it: each call returns a whole snapshot, never
// a half-replaced one. Before the probe has finished it is standard() for the user's home.
Locations current();
// Replaces the record as a whole. The probe's completion calls it on the main thread; tests
// call it to point the agents at their own folders.
void setCurrent(Locations locations);

// The shell script whose output the probe parses: an empty line, the marker line
// "__TAMBERLYN__", the five folder variables and one "cli.<name>=<path>" line per program.
QString probeScript();
// The NAME=value pairs that follow the marker in a probe's output; empty without the marker.
std::map<QString, QString> parseProbeOutput(const QString& output);
// The record that the probe's values give for this home folder.
Locations locationsFromProbe(const std::map<QString, QString>& values, const QString& home);
// The login shell the probe runs: $SHELL, else the user's shell from the password database,
// else /bin/sh.
QString loginShell();
// Runs the whole probe on the calling thread (up to two 6 s shell runs) and returns the
// record without publishing it. Never call it on the main thread.
Locations probe(const QString& home);

// Runs probe() in the background, publishes the record on the main thread and then calls
// `then` there. Returns at once; call it on the main thread.
void resolve(std::function<void()> then);

// True when the agent is on this machine: it has a program path in current(), one of its
// desktop applications is installed, or one of its marker files or folders exists. Reads the
// disk afresh on every call.
bool isInstalled(AgentKind kind);

}  // namespace AgentEnvironment
