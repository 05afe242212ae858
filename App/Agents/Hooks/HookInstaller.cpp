// The application's hook entries: which file each agent gets, the command every entry runs,
// the entries' shapes, reading an agent file and recognising the application's entries.
#include "Agents/Hooks/HookInstaller.h"

#include <QFileInfo>

#include "Agents/Hooks/AgentEnvironment.h"
#include "Agents/Hooks/SettingsFile.h"
#include "Shared/JsonNesting.h"

using nlohmann::json;

// Only fileSystem leaves the switch and returns detail, because that kind alone carries the
// system's text; the other two build their sentence around path and ignore detail.
QString HookError::description() const {
  switch (kind) {
    case Kind::unreadable:
      return QStringLiteral("Tamberlyn cannot read ") + path +
             QStringLiteral(". Fix the file, then try again.");
    case Kind::numberTooLarge:
      return QStringLiteral("Tamberlyn leaves ") + path +
             QStringLiteral(
                 " untouched: it holds a number too large to keep exactly. Change that "
                 "number, then try again.");
    case Kind::fileSystem:
      break;
  }
  return detail;
}

namespace HookInstaller {

namespace {

// Parses into a document but refuses integers that do not fit 64 bits: they would come back
// rounded, and a rewrite would change what the user wrote.
class ExactSax {
 public:
  // The false turns exceptions off in the library's DOM parser, so malformed JSON makes the parse
  // return false instead of throwing through readConfig().
  explicit ExactSax(json& result) : dom_(result, false) {}
  bool refusedInteger() const { return refusedInteger_; }

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  // The JSON library passes an integer that overflows 64 bits here as a double, along with its
  // source text. Text without a point or exponent therefore reveals such an integer:
  // 18446744073709551615 still fits and goes to number_unsigned(), 18446744073709551616 arrives
  // here and is refused, while 1.5 and 1e3 pass.
  bool number_float(json::number_float_t value, const std::string& text) {
    if (text.find_first_of(".eE") == std::string::npos) {
      refusedInteger_ = true;
      // Returning false ends the parse at once; the flag set before it is what lets readConfig()
      // tell this refusal from a syntax error.
      return false;
    }
    return dom_.number_float(value, text);
  }
  bool string(std::string& value) { return dom_.string(value); }
  bool binary(json::binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t size) { return dom_.start_object(size); }
  bool key(std::string& value) { return dom_.key(value); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t size) { return dom_.start_array(size); }
  bool end_array() { return dom_.end_array(); }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    return dom_.parse_error(position, token, error);
  }

 private:
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  bool refusedInteger_ = false;
};

// An empty string counts as blank too, since the loop then finds nothing to object to.
bool isBlank(const std::string& bytes) {
  for (char c : bytes) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// A missing key or a value that is not a string means no marker. The type is tested before
// get_ref(), which throws on a mismatch, so hand-edited files with odd values are tolerated.
bool stringContainsMarker(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() &&
         it->get_ref<const std::string&>().find(kMarker) != std::string::npos;
}

// Inside the double quotes of the inner script only these four characters are special.
QString escapeForDoubleQuotes(const QString& text) {
  // For example, a$b becomes a\$b. A single quote is left as it is, because it matters only to the
  // outer layer, which command() handles.
  QString escaped;
  for (QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('$') ||
        c == QLatin1Char('`')) {
      escaped += QLatin1Char('\\');
    }
    escaped += c;
  }
  return escaped;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QStringList& claudeEvents() {
  static const QStringList events = {
      "SessionStart", "SessionEnd",   "UserPromptSubmit", "PreToolUse",    "PostToolUse",
      "PostToolUseFailure", "PermissionRequest", "Notification", "Stop", "StopFailure",
      "SubagentStart", "SubagentStop", "PreCompact", "PostCompact"};
  return events;
}

const QStringList& codexEvents() {
  static const QStringList events = {
      "SessionStart", "SessionEnd",    "UserPromptSubmit", "PreToolUse", "PostToolUse",
      "PermissionRequest", "Stop", "SubagentStart", "SubagentStop", "PreCompact", "PostCompact"};
  return events;
}

// These names start in lower case and must be spelled exactly so; the list has no permission
// event.
const QStringList& cursorEvents() {
  static const QStringList events = {
      "sessionStart", "sessionEnd",         "beforeSubmitPrompt", "preToolUse",   "postToolUse",
      "postToolUseFailure", "afterAgentResponse", "stop", "subagentStop", "preCompact"};
  return events;
}

const QStringList& copilotEvents() {
  static const QStringList events = {"SessionStart", "SessionEnd", "UserPromptSubmit",
                                     "PreToolUse",   "PostToolUse", "PostToolUseFailure",
                                     "Stop",         "PreCompact"};
  return events;
}

// Gemini has its own event names, such as BeforeTool for PreToolUse, although integration() gives
// it the same claudeHooks kind as Claude Code.
const QStringList& geminiEvents() {
  static const QStringList events = {"SessionStart", "SessionEnd", "BeforeAgent", "AfterAgent",
                                     "BeforeTool",   "AfterTool",  "Notification", "PreCompress"};
  return events;
}

const QStringList& devinEvents() {
  static const QStringList events = {"SessionStart", "SessionEnd",        "UserPromptSubmit",
                                     "PreToolUse",   "PostToolUse",       "PermissionRequest",
                                     "Stop"};
  return events;
}

Integration integration(AgentKind kind) {
  const QString folder = AgentEnvironment::current().dirs.at(kind);
  // Adds the slash only when the folder lacks one, so /a and /a/ both give /a/settings.json.
  auto file = [&](const char* name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + QLatin1String(name)
                                             : folder + QLatin1Char('/') + QLatin1String(name);
  };
  using Kind = Integration::Kind;
  switch (kind) {
    case AgentKind::claude: return {Kind::claudeHooks, file("settings.json"), claudeEvents()};
    case AgentKind::codex: return {Kind::claudeHooks, file("hooks.json"), codexEvents()};
    case AgentKind::cursor: return {Kind::cursorHooks, file("hooks.json"), cursorEvents()};
    case AgentKind::opencode:
    // Both agents get the same relative plug-in path, each below its own folder. The event list is
    // empty because a plug-in is recognised by the text of the file, not by hook entries.
    case AgentKind::amp: return {Kind::plugin, file("plugins/tamberlyn.ts"), {}};
    case AgentKind::devin: return {Kind::claudeHooks, file("config.json"), devinEvents()};
    case AgentKind::gemini: return {Kind::claudeHooks, file("settings.json"), geminiEvents()};
    case AgentKind::copilot:
      return {Kind::copilotHooks, file("hooks/tamberlyn.json"), copilotEvents()};
  }
  // A kind that matches no case gets the default Integration: claudeHooks with an empty path and
  // no events.
  return {};
}

QString zizoduLinkPath() {
  QString support = QString::fromStdString(ZizoduProtocol::supportDirectory());
  if (!support.endsWith(QLatin1Char('/'))) support += QLatin1Char('/');
  // This file name must go on containing kMarker: it puts the marker into every command, and
  // without it the application could no longer recognise or strip its own entries.
  return support + QStringLiteral("bin/tamberlyn-bridge");
}

QString command(AgentKind kind, bool statusLine) {
  // The path stands in double quotes inside a single-quoted script: escape it for the inner
  // layer first, then let each single quote close, escape and reopen the outer one.
  QString path = escapeForDoubleQuotes(zizoduLinkPath());
  // A path /a'b becomes /a'\''b. Done before the inner escaping, the backslash added here would
  // itself be doubled and the outer quoting would break.
  path.replace(QLatin1String("'"), QLatin1String("'\\''"));
  // The length is passed explicitly, so the conversion does not depend on a terminating zero after
  // the raw value.
  QString arguments = QStringLiteral("--agent ") + QString::fromLatin1(rawValue(kind).data(),
                                                                      qsizetype(rawValue(kind).size()));
  if (statusLine) arguments += QStringLiteral(" --statusline");
  if (kind == AgentKind::cursor) {
    // With the link missing, the test fails and control reaches the echo, which prints {}. With
    // the link in place, exec replaces the shell, so nothing is printed after the bridge's own
    // output.
    return QStringLiteral("/bin/sh -c '[ -x \"") + path + QStringLiteral("\" ] && exec \"") + path +
           QStringLiteral("\" ") + arguments + QStringLiteral(" || echo \"{}\"'");
  }
  // The test is negated so that a missing link makes the whole line succeed with status 0; written
  // with && as above but without the echo, it would end with status 1.
  return QStringLiteral("/bin/sh -c '[ ! -x \"") + path + QStringLiteral("\" ] || exec \"") + path +
         QStringLiteral("\" ") + arguments + QStringLiteral("'");
}

// Codex gets a text for every event, Claude Code only for PermissionRequest.
std::optional<QString> statusMessage(const QString& event, AgentKind kind) {
  const bool permission = event == QLatin1String("PermissionRequest");
  if (kind == AgentKind::claude && permission) {
    return QStringLiteral("Waiting for your approval in Tamberlyn");
  }
  if (kind == AgentKind::codex) {
    return permission ? QStringLiteral("Tamberlyn: approvals in the notch")
                      : QStringLiteral("Tamberlyn: session status");
  }
  return std::nullopt;
}

ConfigRead readConfig(const QString& path) {
  ConfigRead result;
  const SettingsFile::ReadResult file = SettingsFile::read(path);
  if (file.status == SettingsFile::ReadStatus::missing) return result;
  // Set early as the default for every return below; only a blank file or a parsed object replaces
  // it.
  result.status = ConfigRead::Status::unreadable;
  if (file.status == SettingsFile::ReadStatus::unreadable) return result;
  // Kept even when the content is blank or cannot be parsed. A blank file thus reports missing but
  // still has bytes, which distinguishes it from no file at all and matches what
  // SettingsFile::Expected describes.
  result.bytes = file.bytes;
  if (isBlank(file.bytes)) {
    result.status = ConfigRead::Status::missing;
    return result;
  }
  // A document nested too deeply could not be copied or written back safely.
  if (JsonNesting::tooDeep(file.bytes)) return result;
  json document;
  ExactSax sax(document);
  // Both halves are needed: [] parses without error but is still refused, since hooks can only be
  // kept in a top-level object.
  if (!json::sax_parse(file.bytes, &sax) || !document.is_object()) {
    // True for {"a": 18446744073709551616}, false for a syntax error or for a document such as [].
    result.numberTooLarge = sax.refusedInteger();
    return result;
  }
  result.status = ConfigRead::Status::object;
  result.object = std::move(document);
  return result;
}

// Looks for the marker on the entry itself first, then one level down in its "hooks" list, so it
// covers both flat entries and entries that group handlers.
bool containsMarker(const json& entry) {
  if (!entry.is_object()) return false;
  if (stringContainsMarker(entry, "command") || stringContainsMarker(entry, "bash")) return true;
  const auto hooks = entry.find("hooks");
  if (hooks == entry.end() || !hooks->is_array()) return false;
  for (const json& handler : *hooks) {
    // One element that is not an object disqualifies the list, even beside a handler with the
    // marker. stripOurs() leaves such a list whole, so the two agree on what belongs to the
    // application.
    if (!handler.is_object()) return false;  // only a list of objects holds handlers
  }
  for (const json& handler : *hooks) {
    if (stringContainsMarker(handler, "command")) return true;
  }
  return false;
}

// Accepts null for a value that is absent. Only "command" is examined, neither "bash" nor a nested
// "hooks" list.
bool isOurs(const json* value) {
  return value && value->is_object() && stringContainsMarker(*value, "command");
}

// An empty array passes; callers that need at least one element must check that themselves.
static bool holdsOnlyObjects(const json& value) {
  if (!value.is_array()) return false;
  for (const json& element : value) {
    if (!element.is_object()) return false;
  }
  return true;
}

// Builds a new object and leaves the argument unchanged; anything but an object gives an empty
// one.
json stripOurs(const json& hooks) {
  json result = json::object();
  if (!hooks.is_object()) return result;
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (!holdsOnlyObjects(it.value())) {
      // A value of unfamiliar shape is copied as it stands, so user content the application does
      // not understand survives.
      result[it.key()] = it.value();
      continue;
    }
    json kept = json::array();
    for (const json& entry : it.value()) {
      if (stringContainsMarker(entry, "command") || stringContainsMarker(entry, "bash")) continue;
      const auto handlers = entry.find("hooks");
      if (handlers == entry.end() || !holdsOnlyObjects(*handlers)) {
        // Without a proper handler list there is nothing to take out, so the entry is kept whole.
        kept.push_back(entry);
        continue;
      }
      json remaining = json::array();
      for (const json& handler : *handlers) {
        if (!stringContainsMarker(handler, "command")) remaining.push_back(handler);
      }
      // With no handler left, the entry would run nothing and is dropped.
      if (remaining.empty()) continue;
      // Copying the entry first preserves its other keys. If it holds two handlers and one has the
      // marker, the result is the same entry with one handler.
      json shortened = entry;
      shortened["hooks"] = std::move(remaining);
      kept.push_back(std::move(shortened));
    }
    // An event whose entries were all dropped loses its key as well.
    if (!kept.empty()) result[it.key()] = std::move(kept);
  }
  return result;
}

// One marked entry under any event is enough, so a partly removed set still counts as installed. A
// file that cannot be read counts as not installed, which is why setup() tests for that first.
bool isInstalled(AgentKind kind) {
  const Integration hooked = integration(kind);
  if (hooked.kind == Integration::Kind::plugin) {
    const auto file = SettingsFile::read(hooked.file);
    return file.status == SettingsFile::ReadStatus::read && SettingsFile::isUtf8(file.bytes) &&
           file.bytes.find(kMarker) != std::string::npos;
  }
  const ConfigRead config = readConfig(hooked.file);
  if (config.status != ConfigRead::Status::object) return false;
  const auto hooks = config.object.find("hooks");
  if (hooks == config.object.end() || !hooks->is_object()) return false;
  for (const json& list : *hooks) {
    if (!holdsOnlyObjects(list)) continue;
    for (const json& entry : list) {
      if (containsMarker(entry)) return true;
    }
  }
  return false;
}

AgentSetup setup(AgentKind kind, std::optional<QDateTime> lastSeen) {
  const Integration hooked = integration(kind);
  if (hooked.kind == Integration::Kind::plugin) {
    const auto file = SettingsFile::read(hooked.file);
    // A missing plug-in file is fine, but an existing one without the marker belongs to someone
    // else and is reported like an unreadable file.
    if (file.status != SettingsFile::ReadStatus::missing &&
        (file.status != SettingsFile::ReadStatus::read || !SettingsFile::isUtf8(file.bytes) ||
         file.bytes.find(kMarker) == std::string::npos)) {
      return AgentSetup::unreadableConfig(hooked.file);
    }
  } else if (const ConfigRead config = readConfig(hooked.file);
             config.status == ConfigRead::Status::unreadable) {
    return AgentSetup::unreadableConfig(hooked.file, config.numberTooLarge);
  }
  // This reads the agent's file a second time, so the answer reflects its content now, not at the
  // check above.
  if (isInstalled(kind)) {
    // The entries are in place, but each of them runs the bridge only through its link.
    if (auto folder = zizoduLinkProblem()) return AgentSetup::bridgeLinkMissing(*folder);
    if (kind == AgentKind::codex) {
      switch (codexHookStatus()) {
        case CodexHookStatus::needsApproval:
          return AgentSetup::make(AgentSetup::State::codexNeedsApproval);
        case CodexHookStatus::disabled: return AgentSetup::make(AgentSetup::State::codexHooksOff);
        // Leaves the switch and goes on to connected, as for the other agents.
        case CodexHookStatus::ready: break;
      }
    }
    return AgentSetup::connected(std::move(lastSeen));
  }
  // A past report proves that the agent has run, so it outweighs a failed search for the program.
  if (!AgentEnvironment::isInstalled(kind) && !lastSeen) {
    return AgentSetup::make(AgentSetup::State::notInstalled);
  }
  // Nothing is installed at this point; the stored flag only decides whether that is shown as the
  // user's choice.
  return AgentSetup::make(isDisconnectedByUser(kind) ? AgentSetup::State::disconnected
                                                     : AgentSetup::State::notConnected);
}

}  // namespace HookInstaller
