// Codex's trust in the application's hooks, read from Codex's own "config.toml", and the record
// of the hashes that stopped matching when the application last rewrote Codex's "hooks.json".
#include <QFile>
#include <QSettings>

#include "Agents/Hooks/AgentEnvironment.h"
#include "Agents/Hooks/HookInstaller.h"
#include "Agents/Hooks/SettingsFile.h"

namespace HookInstaller {

// Puts an underscore only between an ASCII lower-case letter and a capital right after it, so
// "PermissionRequest" becomes "permission_request" while a run of capitals stays together.
// codexHookStatus() needs this form to look up events in the trust states.
QString snakeCase(const QString& name) {
  QString result;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    result += c;
    const bool lower = c >= QLatin1Char('a') && c <= QLatin1Char('z');
    if (lower && i + 1 < name.size()) {
      const QChar next = name[i + 1];
      if (next >= QLatin1Char('A') && next <= QLatin1Char('Z')) result += QLatin1Char('_');
    }
  }
  return result.toLower();
}

// Scans the file line by line, keeping only the tables whose header names the hooks.json in
// Codex's folder. A file that is missing, unreadable or not UTF-8 gives an empty map, which
// codexHookStatus() treats as needing approval when the hooks are installed.
std::map<QString, TrustState> codexTrustStates() {
  std::map<QString, TrustState> states;
  QString folder = AgentEnvironment::current().dirs.at(AgentKind::codex);
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  const auto file = SettingsFile::read(folder + QStringLiteral("config.toml"));
  if (file.status != SettingsFile::ReadStatus::read || !SettingsFile::isUtf8(file.bytes)) {
    return states;
  }
  const QString text = QString::fromStdString(file.bytes);
  const QString prefix =
      QStringLiteral("[hooks.state.\"") + folder + QStringLiteral("hooks.json:");

  std::optional<QString> currentKey;
  for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
    const QString line = rawLine.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Any header ends the previous table, so a "trusted_hash" or "enabled" in an unrelated table
      // is not credited to the last event.
      currentKey.reset();
      if (!line.startsWith(prefix)) continue;
      // The event is the piece up to the next colon: if session_end:0:0"] follows the prefix, the
      // key is "session_end".
      const QStringList pieces = line.mid(prefix.size()).split(QLatin1Char(':'), Qt::SkipEmptyParts);
      if (pieces.isEmpty()) continue;
      currentKey = pieces.first();
      states.try_emplace(*currentKey);
      continue;
    }
    if (!currentKey) continue;
    // The name runs to the first "=" after it; leading "=" characters are no part of it.
    qsizetype start = 0;
    while (start < line.size() && line[start] == QLatin1Char('=')) ++start;
    const qsizetype equals = line.indexOf(QLatin1Char('='), start);
    if (equals < 0 || equals + 1 >= line.size()) continue;
    const QString name = line.mid(start, equals - start).trimmed();
    QString value = line.mid(equals + 1).trimmed();
    TrustState& state = states[*currentKey];
    if (name == QLatin1String("trusted_hash")) {
      while (value.startsWith(QLatin1Char('"'))) value.remove(0, 1);
      while (value.endsWith(QLatin1Char('"'))) value.chop(1);
      state.hash = value;
    } else if (name == QLatin1String("enabled")) {
      state.enabled = value != QLatin1String("false");
    }
  }
  return states;
}

std::map<QString, QString> staleCodexTrustHashes() {
  std::map<QString, QString> stale;
  const QVariant stored = QSettings().value(QStringLiteral("staleCodexTrustHashes"));
  if (stored.typeId() != QMetaType::QVariantMap) return stale;
  const QVariantMap map = stored.toMap();
  for (auto it = map.begin(); it != map.end(); ++it) {
    // One value that is not a string discards the whole record, including the entries already
    // copied.
    if (it.value().typeId() != QMetaType::QString) return {};
    stale[it.key()] = it.value().toString();
  }
  return stale;
}

CodexHookStatus codexHookStatus() {
  if (!isInstalled(AgentKind::codex)) return CodexHookStatus::ready;
  const auto states = codexTrustStates();
  const auto stale = staleCodexTrustHashes();
  QStringList keys;
  for (const QString& event : codexEvents()) keys << snakeCase(event);
  // Trust is checked for all events before any is checked for being off, so with one event
  // untrusted and another turned off the answer is needsApproval.
  for (const QString& key : keys) {
    const auto state = states.find(key);
    if (state == states.end() || !state->second.hash) return CodexHookStatus::needsApproval;
    const auto old = stale.find(key);
    // installOnce() records the hashes that were trusted before it rewrote hooks.json. Finding the
    // same hash here means Codex's trust still dates from the earlier content; a different hash
    // counts as trust in the current one.
    if (old != stale.end() && old->second == *state->second.hash) {
      return CodexHookStatus::needsApproval;
    }
  }
  for (const QString& key : keys) {
    // The lookup cannot throw, because the loop above has returned if any key was missing.
    if (!states.at(key).enabled) return CodexHookStatus::disabled;
  }
  return CodexHookStatus::ready;
}

}  // namespace HookInstaller
