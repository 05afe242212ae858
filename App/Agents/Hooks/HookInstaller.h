#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "Agents/Hooks/AgentSetup.h"
#include "Agents/Hooks/CodexHookStatus.h"
#include "Shared/ZizoduProtocol.h"

class Clock;

// Why an installation or removal failed. `unreadable`: the agent's file could not be read, is
// not a JSON object, or is a plug-in file that is not the application's; it was left untouched.
// `numberTooLarge`: the file is a JSON object but holds an integer too large to keep exactly, so
// a rewrite would change it; it was left untouched. `fileSystem`: a folder, write, copy or
// delete failed; the old file stays whole.
struct HookError {
  enum class Kind { unreadable, numberTooLarge, fileSystem };
  Kind kind = Kind::unreadable;
  QString path;    // the file concerned
  QString detail;  // the system's text, for fileSystem

  static HookError unreadable(QString path) { return {Kind::unreadable, std::move(path), {}}; }
  static HookError numberTooLarge(QString path) {
    return {Kind::numberTooLarge, std::move(path), {}};
  }
  static HookError fileSystem(QString path, QString detail) {
    return {Kind::fileSystem, std::move(path), std::move(detail)};
  }
  // What the user is shown: "Tamberlyn cannot read <path>. Fix the file, then try again." for an
  // unreadable file, what is wrong with a number too large, the system's text otherwise.
  QString description() const;
  bool operator==(const HookError&) const = default;
};

// The application's hooks in each agent's own settings: which file and entries belong to it,
// installing, repairing and removing them with backups, the bridge link every hook runs, the
// Codex hook trust and each agent's setup state. A namespace of static functions; everything
// reads the files afresh on each call and runs on the main thread (nothing takes locks).
namespace HookInstaller {

// A hook entry, status line or plug-in file is the application's exactly when its command (or
// text) contains this: the bridge link's file name.
inline constexpr char kMarker[] = "tamberlyn-bridge";

struct Integration {
  enum class Kind { claudeHooks, cursorHooks, copilotHooks, plugin };
  Kind kind = Kind::claudeHooks;
  QString file;         // the settings or plug-in file in the agent's configuration folder
  QStringList events;   // the events registered, in order; none for a plug-in
};

const QStringList& claudeEvents();
const QStringList& codexEvents();
const QStringList& cursorEvents();
const QStringList& copilotEvents();
const QStringList& geminiEvents();
const QStringList& devinEvents();

// The agent's integration, its file taken from AgentEnvironment::current().
Integration integration(AgentKind kind);

// The bridge link, <support>/bin/tamberlyn-bridge.
QString zizoduLinkPath();
// The shell command line a hook entry runs: the bridge through its link with "--agent <raw>"
// (and " --statusline"), doing nothing (Cursor: printing "{}") when the link is not there.
// The link's path is escaped for both quoting layers, so no character of the support folder's
// path can end the quoting or be expanded by the shell.
QString command(AgentKind kind, bool statusLine = false);
// The "statusMessage" of a Claude Code or Codex handler; nothing for other agents and events.
std::optional<QString> statusMessage(const QString& event, AgentKind kind);

// One agent file as read.
struct ConfigRead {
  enum class Status { missing, unreadable, object };
  Status status = Status::missing;
  nlohmann::json object;  // the top-level object, for `object`
  bool numberTooLarge = false;  // unreadable only because of an integer too large to keep
  std::optional<std::string> bytes;  // the file as read; nothing when there was no file

  // The installer's error for an unreadable file at `path`.
  HookError error(const QString& path) const {
    return numberTooLarge ? HookError::numberTooLarge(path) : HookError::unreadable(path);
  }
};
// Missing: no file, or nothing but spaces, tabs and line ends. Unreadable: cannot be read, is
// not JSON, is not an object at the top level, or holds an integer too large to keep exactly.
ConfigRead readConfig(const QString& path);

// Recognition of the application's entries.
bool containsMarker(const nlohmann::json& entry);
bool isOurs(const nlohmann::json* value);
// The "hooks" object without the application's entries; keys left empty disappear.
nlohmann::json stripOurs(const nlohmann::json& hooks);

// True when the agent's file holds an entry of the application (a plug-in file: the marker).
bool isInstalled(AgentKind kind);

// Writes or repairs the application's entries for the agent; writes only when the document
// changes, after a backup, and notes a file it creates (user defaults "createdAgentFiles").
// Nothing on success.
std::optional<HookError> install(AgentKind kind);
// Removes the application's entries, after a backup. Deletes a plug-in file of the
// application's, and Copilot CLI's hook file or a file that install() created when nothing but
// a "version" is left in it; a file that was there before install() stays.
std::optional<HookError> uninstall(AgentKind kind);
// Clears the user's "disconnected." flag, then installs (the flag stays cleared on failure).
std::optional<HookError> connect(AgentKind kind);
// Uninstalls, and only when that succeeded sets the "disconnected." flag.
std::optional<HookError> disconnect(AgentKind kind);
bool isDisconnectedByUser(AgentKind kind);

// The support directory's "backups" folder; it keeps the 20 newest backups of all agents.
QString backupsFolder();
// Copies the file into the backups folder as "<folder>-<name>-<UTC time>" and prunes the
// folder to the 20 newest entries. Nothing happens for a missing file, nor for a file that holds
// what its newest backup holds; an error only when the folder cannot be made. A copy that fails
// is logged (once, until a backup of that file succeeds again) and the caller goes on.
std::optional<HookError> backup(const QString& path);
// The clock that names backups (the system clock unless a test sets another; nullptr restores).
void setClock(const Clock* clock);

// Points the bridge link at the "tamberlyn-zizodu" executable beside this program's own
// executable (or at `target`); does nothing when there is no file there. A link that cannot be
// made (its folder is a file, say) is logged once and kept as zizoduLinkProblem() until a later
// refresh makes it; every hook does nothing meanwhile.
void refreshZizoduLink();
void refreshZizoduLink(const QString& target);
// Why the last refresh could not make the bridge link: the folder it belongs in, which is in the
// way or cannot be written to. Nothing when it could, or when there was no bridge to link to.
std::optional<QString> zizoduLinkProblem();
// "tamberlyn-zizodu" in the folder of /proc/self/exe.
QString bundledBridgePath();

// Codex hook trust, read from Codex's "config.toml".
struct TrustState {
  std::optional<QString> hash;
  bool enabled = true;
  bool operator==(const TrustState&) const = default;
};
std::map<QString, TrustState> codexTrustStates();
CodexHookStatus codexHookStatus();
// "PreToolUse" → "pre_tool_use".
QString snakeCase(const QString& name);
// The hashes recorded as stale at the application's last write of Codex's "hooks.json".
std::map<QString, QString> staleCodexTrustHashes();

// How far the agent's connection is set up. `lastSeen` is when it last reported, if ever.
AgentSetup setup(AgentKind kind, std::optional<QDateTime> lastSeen);

}  // namespace HookInstaller
