// Installing, repairing and removing the application's hooks, the backups made before each
// change of an agent's file, and the bridge link that every hook command runs.
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "Agents/Hooks/AgentPlugins.h"
#include "Agents/Hooks/HookInstaller.h"
#include "Agents/Hooks/SettingsFile.h"
#include "Platform/Installation.h"
#include "Runtime/Clock.h"

using nlohmann::json;

Q_LOGGING_CATEGORY(lcHooks, "tamberlyn.hooks")

namespace HookInstaller {

namespace {

constexpr size_t kBackupsKept = 20;
std::atomic<const Clock*> backupClock{nullptr};

QString disconnectedKey(AgentKind kind) {
  return QStringLiteral("disconnected.") +
         QString::fromLatin1(rawValue(kind).data(), qsizetype(rawValue(kind).size()));
}

QString supportFolder() { return QString::fromStdString(ZizoduProtocol::supportDirectory()); }

std::string serialise(const json& document) { return document.dump(2) + "\n"; }

json claudeGroup(AgentKind kind, const QString& event, const QString& command) {
  json handler = {{"type", "command"}, {"command", command.toStdString()}};
  if (kind == AgentKind::gemini) {
    handler["timeout"] = 10000;
    handler["name"] = "Tamberlyn";
  } else if (event == QLatin1String("PermissionRequest")) {
    handler["timeout"] = 86400;
  } else if (kind == AgentKind::codex && event == QLatin1String("SessionEnd")) {
    // Codex allows a "SessionEnd" hook at most 3 s and warns on every run about a longer one.
    handler["timeout"] = 3;
  } else {
    handler["timeout"] = 10;
  }
  if (auto message = statusMessage(event, kind)) handler["statusMessage"] = message->toStdString();
  json group = {{"hooks", json::array({handler})}};
  if (kind == AgentKind::devin) group["matcher"] = "";
  return group;
}

json entryFor(const Integration& hooked, AgentKind kind, const QString& event,
              const QString& command) {
  switch (hooked.kind) {
    case Integration::Kind::claudeHooks: return claudeGroup(kind, event, command);
    case Integration::Kind::cursorHooks:
      return {{"command", command.toStdString()}, {"timeout", 10}};
    case Integration::Kind::copilotHooks:
      return {{"type", "command"}, {"bash", command.toStdString()}, {"timeoutSec", 10}};
    case Integration::Kind::plugin: break;
  }
  return json::object();
}

json statusLineObject() {
  return {{"type", "command"},
          {"command", command(AgentKind::claude, true).toStdString()},
          {"padding", 0}};
}

bool isListOfObjects(const json& value) {
  if (!value.is_array()) return false;
  return std::all_of(value.begin(), value.end(), [](const json& e) { return e.is_object(); });
}

// Writes the document in place of the file as it was read (`expected`); `changed` is set, and
// nothing written, when the file no longer holds that.
std::optional<HookError> writeJSON(const json& document, const QString& path,
                                   const SettingsFile::Expected& expected, bool& changed) {
  std::string bytes;
  try {
    bytes = serialise(document);
  } catch (const json::exception& error) {
    return HookError::fileSystem(path, QString::fromUtf8(error.what()));
  }
  const auto replaced = SettingsFile::replaceIfUnchanged(path, bytes, expected);
  changed = replaced.changed;
  if (replaced.error) return HookError::fileSystem(path, *replaced.error);
  return std::nullopt;
}

// How often a file that changes under the installer is read again before it gives up until its
// next pass.
constexpr int kAttemptsOnChange = 3;

HookError changedMeanwhile(const QString& path) {
  return HookError::fileSystem(
      path, QStringLiteral("The file changed while Tamberlyn was updating it; it tries again later."));
}

std::optional<HookError> installPlugin(AgentKind kind, const QString& path) {
  const auto wanted = AgentPlugins::source(kind, zizoduLinkPath());
  if (!wanted) return std::nullopt;
  const std::string bytes = wanted->toStdString();
  const auto existing = SettingsFile::read(path);
  if (existing.status != SettingsFile::ReadStatus::missing) {
    if (existing.status != SettingsFile::ReadStatus::read || !SettingsFile::isUtf8(existing.bytes) ||
        existing.bytes.find(kMarker) == std::string::npos) {
      return HookError::unreadable(path);
    }
    if (existing.bytes == bytes) return std::nullopt;
  }
  if (auto error = SettingsFile::writeAtomically(path, bytes)) {
    return HookError::fileSystem(path, *error);
  }
  return std::nullopt;
}

void pruneBackups(const QString& folder) {
  namespace fs = std::filesystem;
  struct Entry {
    fs::path path;
    std::optional<struct timespec> modified;
  };
  std::vector<Entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder.toStdString(), error), end; !error && it != end;
       it.increment(error)) {
    struct stat info {};
    Entry entry{it->path(), std::nullopt};
    if (lstat(entry.path.c_str(), &info) == 0) entry.modified = info.st_mtim;
    entries.push_back(std::move(entry));
  }
  if (error) return;
  // Backups are never modified after their copy, so their modification time is their creation
  // time; equal times fall back to the name, whose time stamp sorts the same way.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.path.filename() > b.path.filename();
  });
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (!a.modified || !b.modified) return a.modified.has_value() && !b.modified.has_value();
    if (a.modified->tv_sec != b.modified->tv_sec) return a.modified->tv_sec > b.modified->tv_sec;
    return a.modified->tv_nsec > b.modified->tv_nsec;
  });
  for (size_t i = kBackupsKept; i < entries.size(); ++i) {
    std::error_code ignored;
    fs::remove(entries[i].path, ignored);
  }
}

// The files whose last backup failed and was logged, so that a failure is said once.
std::set<QString>& failedBackups() {
  static std::set<QString> paths;
  return paths;
}

// Whether the file holds exactly what its newest backup (the latest time in a name that starts
// with `prefix`) holds.
bool holdsNewestBackup(const QString& path, const QString& folder, const QString& prefix) {
  static const QRegularExpression stamp(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}-\\d{2}-\\d{2}Z$"));
  QString newest;
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    if (name.startsWith(prefix) && stamp.match(name.mid(prefix.size())).hasMatch() &&
        name > newest) {
      newest = name;
    }
  }
  if (newest.isEmpty()) return false;
  const auto current = SettingsFile::read(path);
  const auto copy = SettingsFile::read(folder + QLatin1Char('/') + newest);
  return current.status == SettingsFile::ReadStatus::read &&
         copy.status == SettingsFile::ReadStatus::read && current.bytes == copy.bytes;
}

// Where the bridge link could not be made at the last refresh; the main thread's.
std::optional<QString>& linkProblem() {
  static std::optional<QString> folder;
  return folder;
}

void noteLinkProblem(const QString& folder, const QString& link, const QString& reason) {
  // Every installation pass refreshes the link: said once, until it changes or is fixed.
  if (linkProblem() != folder) {
    qCWarning(lcHooks).noquote() << "Tamberlyn: couldn't link the bridge at" << link << "-"
                                 << reason << "- hooks cannot run until" << folder
                                 << "is a folder Tamberlyn can write to";
  }
  linkProblem() = folder;
}

// The agents' files that installing created, as the paths they were created at: removing the
// application's entries deletes such a file once nothing else is left in it, where a file the
// user had stays, empty or not.
constexpr char kCreatedFilesKey[] = "createdAgentFiles";

bool nothingAt(const QString& path) {
  struct stat info {};
  return lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT;
}

void noteCreated(const QString& path) {
  QSettings settings;
  QStringList created = settings.value(QLatin1String(kCreatedFilesKey)).toStringList();
  if (created.contains(path)) return;
  created << path;
  settings.setValue(QLatin1String(kCreatedFilesKey), created);
}

bool wasCreated(const QString& path) {
  return QSettings().value(QLatin1String(kCreatedFilesKey)).toStringList().contains(path);
}

void forgetCreated(const QString& path) {
  QSettings settings;
  QStringList created = settings.value(QLatin1String(kCreatedFilesKey)).toStringList();
  if (!created.removeAll(path)) return;
  if (created.isEmpty()) {
    settings.remove(QLatin1String(kCreatedFilesKey));
  } else {
    settings.setValue(QLatin1String(kCreatedFilesKey), created);
  }
}

std::optional<HookError> removeFile(const QString& path) {
  if (::unlink(QFile::encodeName(path).constData()) != 0) {
    return HookError::fileSystem(path, QString::fromLocal8Bit(strerror(errno)));
  }
  return std::nullopt;
}

void recordCodexTrustStale(const std::map<QString, TrustState>& states) {
  QVariantMap stale;
  for (const auto& [key, state] : states) {
    if (state.hash) stale.insert(key, *state.hash);
  }
  QSettings().setValue(QStringLiteral("staleCodexTrustHashes"), stale);
}

}  // namespace

QString backupsFolder() {
  QString support = supportFolder();
  if (!support.endsWith(QLatin1Char('/'))) support += QLatin1Char('/');
  return support + QStringLiteral("backups");
}

void setClock(const Clock* clock) { backupClock.store(clock); }

std::optional<HookError> backup(const QString& path) {
  struct stat info {};
  if (stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  // The support folder is private; a backup may hold the user's keys.
  if (auto error = SettingsFile::makeFolders(supportFolder(), 0700)) {
    return HookError::fileSystem(path, *error);
  }
  const QString folder = backupsFolder();
  if (auto error = SettingsFile::makeFolders(folder, 0700)) {
    return HookError::fileSystem(path, *error);
  }
  const QFileInfo file(path);
  QString owner = file.absoluteDir().dirName();
  while (owner.startsWith(QLatin1Char('.'))) owner.remove(0, 1);
  while (owner.endsWith(QLatin1Char('.'))) owner.chop(1);
  const QString prefix = owner + QLatin1Char('-') + file.fileName() + QLatin1Char('-');
  // A write that keeps failing is tried every pass; copying the same content each time would
  // soon prune every other backup away.
  if (holdsNewestBackup(path, folder, prefix)) return std::nullopt;
  const Clock* clock = backupClock.load();
  const QDateTime now = (clock ? *clock : Clock::system()).now().toUTC();
  const QString name = prefix + now.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) + QLatin1Char('Z');
  if (SettingsFile::copyNew(path, folder + QLatin1Char('/') + name)) {
    failedBackups().erase(path);
  } else if (const int error = errno; error != EEXIST && failedBackups().insert(path).second) {
    // A backup of the same name (a second change within one second) is kept as it is; any
    // other failure is said, once, and the change goes ahead without a copy.
    qCWarning(lcHooks).noquote() << "Tamberlyn: couldn't back up" << path << "into" << folder
                                 << "-" << QString::fromLocal8Bit(strerror(error))
                                 << "- changing it without a backup";
  }
  pruneBackups(folder);
  return std::nullopt;
}

namespace {

std::optional<HookError> installOnce(AgentKind kind, const Integration& hooked, bool& changed) {
  const ConfigRead config = readConfig(hooked.file);
  if (config.status == ConfigRead::Status::unreadable) return config.error(hooked.file);
  const json original =
      config.status == ConfigRead::Status::object ? config.object : json::object();
  json document = original;

  const auto oldHooks = document.find("hooks");
  json hooks = stripOurs(oldHooks != document.end() && oldHooks->is_object() ? *oldHooks
                                                                              : json::object());
  if (hooked.kind != Integration::Kind::claudeHooks && !document.contains("version")) {
    document["version"] = 1;
  }
  const QString line = command(kind, false);
  auto append = [&](const std::string& name, json entry) {
    json list = hooks.contains(name) && isListOfObjects(hooks[name]) ? hooks[name] : json::array();
    list.push_back(std::move(entry));
    hooks[name] = std::move(list);
  };
  for (const QString& event : hooked.events) {
    append(event.toStdString(), entryFor(hooked, kind, event, line));
  }
  if (hooked.kind == Integration::Kind::copilotHooks) {
    append("notification", {{"type", "command"},
                            {"bash", line.toStdString()},
                            {"matcher", "permission_prompt|elicitation_dialog"},
                            {"timeoutSec", 10}});
  }
  document["hooks"] = std::move(hooks);
  if (kind == AgentKind::claude) {
    const auto status = document.find("statusLine");
    if (status == document.end() || isOurs(&*status)) document["statusLine"] = statusLineObject();
  }

  if (document == original) return std::nullopt;
  if (auto error = backup(hooked.file)) return error;
  // What Codex trusted until now stops matching once the file changes; the hashes are read
  // before the write and recorded only when the write went through.
  std::map<QString, TrustState> trusted;
  if (kind == AgentKind::codex) trusted = codexTrustStates();
  const bool creating = nothingAt(hooked.file);
  if (auto error = writeJSON(document, hooked.file, config.bytes, changed)) return error;
  if (creating) noteCreated(hooked.file);
  if (kind == AgentKind::codex) recordCodexTrustStale(trusted);
  return std::nullopt;
}

std::optional<HookError> uninstallOnce(AgentKind kind, const Integration& hooked, bool& changed) {
  const ConfigRead config = readConfig(hooked.file);
  if (config.status == ConfigRead::Status::missing) {
    if (nothingAt(hooked.file)) forgetCreated(hooked.file);
    return std::nullopt;
  }
  if (config.status == ConfigRead::Status::unreadable) return config.error(hooked.file);
  if (auto error = backup(hooked.file)) return error;

  json document = config.object;
  // A "hooks" value that is not an object cannot hold the application's entries; it stays.
  const auto oldHooks = document.find("hooks");
  if (oldHooks != document.end() && oldHooks->is_object()) {
    json remaining = stripOurs(*oldHooks);
    if (remaining.empty()) {
      document.erase("hooks");
    } else {
      document["hooks"] = std::move(remaining);
    }
  }
  if (kind == AgentKind::claude) {
    const auto status = document.find("statusLine");
    if (status != document.end() && isOurs(&*status)) document.erase("statusLine");
  }
  // Copilot CLI's file is the application's own, and so is a file installing created: it goes
  // when nothing but its "version" is left.
  const bool onlyVersion =
      document.size() == 0 || (document.size() == 1 && document.contains("version"));
  const bool ours = hooked.kind == Integration::Kind::copilotHooks || wasCreated(hooked.file);
  if (auto error = ours && onlyVersion ? removeFile(hooked.file)
                                       : writeJSON(document, hooked.file, config.bytes, changed)) {
    return error;
  }
  // Whatever is left in a created file is the user's now: it stays the user's from here on.
  forgetCreated(hooked.file);
  return std::nullopt;
}

// Runs one read-and-write of the agent's file again when the file changed between its read and
// its write (the user saved it meanwhile): the user's change is read and kept, never overwritten.
template <typename Once>
std::optional<HookError> untilUnchanged(const Integration& hooked, Once once) {
  for (int attempt = 0; attempt < kAttemptsOnChange; ++attempt) {
    bool changed = false;
    auto error = once(changed);
    if (!changed) return error;
  }
  return changedMeanwhile(hooked.file);
}

}  // namespace

std::optional<HookError> install(AgentKind kind) {
  refreshZizoduLink();
  const Integration hooked = integration(kind);
  if (hooked.kind == Integration::Kind::plugin) return installPlugin(kind, hooked.file);
  return untilUnchanged(hooked, [&](bool& changed) { return installOnce(kind, hooked, changed); });
}

std::optional<HookError> uninstall(AgentKind kind) {
  const Integration hooked = integration(kind);
  if (hooked.kind == Integration::Kind::plugin) {
    const auto file = SettingsFile::read(hooked.file);
    if (file.status != SettingsFile::ReadStatus::read || !SettingsFile::isUtf8(file.bytes) ||
        file.bytes.find(kMarker) == std::string::npos) {
      return std::nullopt;
    }
    return removeFile(hooked.file);
  }
  return untilUnchanged(hooked, [&](bool& changed) { return uninstallOnce(kind, hooked, changed); });
}

std::optional<HookError> connect(AgentKind kind) {
  QSettings().remove(disconnectedKey(kind));
  return install(kind);
}

std::optional<HookError> disconnect(AgentKind kind) {
  if (auto error = uninstall(kind)) return error;
  QSettings().setValue(disconnectedKey(kind), true);
  return std::nullopt;
}

bool isDisconnectedByUser(AgentKind kind) {
  return QSettings().value(disconnectedKey(kind), false).toBool();
}

QString bundledBridgePath() {
  const QString self = Installation::ownExecutable();
  if (self.isEmpty()) return {};
  return QFileInfo(self).absolutePath() + QStringLiteral("/tamberlyn-zizodu");
}

void refreshZizoduLink() { refreshZizoduLink(bundledBridgePath()); }

void refreshZizoduLink(const QString& target) {
  if (target.isEmpty() || !QFileInfo(target).isFile()) return;
  const QString absolute = QFileInfo(target).absoluteFilePath();
  const QString link = zizoduLinkPath();
  const QString folder = QFileInfo(link).path();
  SettingsFile::makeFolders(supportFolder(), 0700);
  if (auto error = SettingsFile::makeFolders(folder, 0700)) {
    noteLinkProblem(folder, link, *error);
    return;
  }
  const QByteArray linkBytes = QFile::encodeName(link);
  char current[4096];
  const ssize_t length = readlink(linkBytes.constData(), current, sizeof current - 1);
  const QString pointedAt =
      length > 0 ? QFile::decodeName(QByteArray(current, length)) : QString();
  if (pointedAt == absolute) {
    linkProblem().reset();
    return;
  }
  // An installed copy keeps the link from a build-folder copy; a link to a missing file is
  // always repaired.
  const QString resolved =
      pointedAt.isEmpty() ? pointedAt : QDir(folder).absoluteFilePath(pointedAt);
  if (!Installation::shouldReplace(resolved, absolute)) {
    linkProblem().reset();
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(linkBytes.toStdString(), ignored);
  if (symlink(QFile::encodeName(absolute).constData(), linkBytes.constData()) != 0) {
    noteLinkProblem(folder, link, QString::fromLocal8Bit(strerror(errno)));
    return;
  }
  linkProblem().reset();
}

std::optional<QString> zizoduLinkProblem() { return linkProblem(); }

}  // namespace HookInstaller
