/*
 * Turns requests, responses and their process context into JSON text and back, and works out the
 * path of the socket. Encoding leaves unset optional fields out, and decoding reads a missing or
 * null one as unset, so both directions agree. A request line is first cut by payloadApart, so the
 * parser sees a short line while Base64 decoding works on the original text. Decoding gives a
 * whole message or nothing: a known field of the wrong type fails it all, while unknown keys are
 * ignored.
 */
#include "Shared/ZizoduProtocol.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <nlohmann/json.hpp>

#include "Shared/Base64.h"
#include "Shared/JsonNesting.h"

using nlohmann::json;

namespace {

// Position is the link to AgentKind: rawValue indexes by the enumerator's number and
// agentKindFromRaw takes the same position in kAllAgentKinds, so the three orders must stay alike.
constexpr std::array<std::string_view, 8> kRawValues = {
    "claude", "codex", "cursor", "opencode", "amp", "devin", "gemini", "copilot"};

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::string dump(const json& value) {
  // An indent of -1 keeps the output on one line, with newlines inside strings escaped. The
  // replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Reads an optional string key: missing or null is absent; any other non-string fails.
bool readOptionalString(const json& object, const char* key, std::optional<std::string>& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A request whose top-level "payload" is a string written without escapes (as Base64 always
// can be), taken apart: the line with that string emptied, and the string's text. A payload of
// many megabytes is then decoded straight from the line, where the JSON parser would build it
// a byte at a time and copy it into a value first. Nothing for a line laid out otherwise (no
// such payload, a payload with escapes, the key twice or spelt with escapes), which is then
// parsed whole; either way the line decodes to the same request or fails the same way.
struct PayloadApart {
  std::string rest;
  // Views the caller's line, not rest, so it is valid only while that line's storage lives.
  std::string_view payload;
};

// Where the string whose text starts at `start` ends (at its closing quote), and whether it
// holds escapes; nothing when it does not end. memchr, because the string may be megabytes.
std::optional<std::pair<size_t, bool>> stringEnd(std::string_view line, size_t start) {
  bool escaped = false;
  const char* quote = nullptr;  // the first quote at or past `start`, found once per escaped one
  while (start <= line.size()) {
    const char* from = line.data() + start;
    // A quote found earlier still serves until start passes it, so a string full of escapes is not
    // searched to its far end again for each one.
    if (!quote || quote < from) {
      quote = static_cast<const char*>(std::memchr(from, '"', line.size() - start));
      if (!quote) return std::nullopt;
    }
    const auto* backslash = static_cast<const char*>(std::memchr(from, '\\', size_t(quote - from)));
    if (!backslash) return std::pair{size_t(quote - line.data()), escaped};
    escaped = true;
    // Skips the backslash and the character after it. For a\"b" from 0, the first quote is at 2
    // and the backslash at 1, so start becomes 3 and the next search finds the real end at 4. A
    // backslash that ends the line puts start past it and stops the loop.
    start = size_t(backslash - line.data()) + 2;
  }
  return std::nullopt;
}

std::optional<PayloadApart> payloadApart(std::string_view line) {
  constexpr std::string_view kSpace = " \t\r\n";
  size_t i = line.find_first_not_of(kSpace);
  if (i == std::string_view::npos || line[i] != '{') return std::nullopt;
  int depth = 0;
  bool keyNext = false;  // in the top-level object, the next string is a key
  std::optional<std::pair<size_t, size_t>> found;  // the payload's text, quotes excluded
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '{' || c == '[') {
      // Only the bracket that brings depth to 1 makes a key possible; a deeper one clears the
      // flag, so nested keys are not mistaken for top-level ones.
      keyNext = ++depth == 1;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',') {
      keyNext = depth == 1;
    } else if (c == '"') {
      const size_t start = i + 1;
      const auto end = stringEnd(line, start);
      if (!end) return std::nullopt;
      // Jumping to the closing quote keeps brackets and commas inside strings out of the depth
      // count.
      i = end->first;
      if (!keyNext) continue;
      keyNext = false;
      // An escaped key could still spell payload once decoded, which is left to the parser to find
      // out.
      if (end->second) return std::nullopt;
      if (line.substr(start, i - start) != "payload") continue;
      if (found) return std::nullopt;
      size_t value = line.find_first_not_of(kSpace, i + 1);
      if (value == std::string_view::npos || line[value] != ':') return std::nullopt;
      value = line.find_first_not_of(kSpace, value + 1);
      if (value == std::string_view::npos || line[value] != '"') return std::nullopt;
      const auto valueEnd = stringEnd(line, value + 1);
      if (!valueEnd || valueEnd->second) return std::nullopt;
      found = {value + 1, valueEnd->first};
      i = valueEnd->first;
    }
  }
  if (!found) return std::nullopt;
  PayloadApart apart;
  apart.rest.reserve(line.size() - (found->second - found->first));
  // Both quotes stay in place, so rest is still valid JSON when the line was. For
  // {"payload":"QUJD"} found is 12 to 16, rest becomes {"payload":""} and the view holds QUJD.
  apart.rest.append(line.substr(0, found->first)).append(line.substr(found->second));
  apart.payload = line.substr(found->first, found->second - found->first);
  return apart;
}

}  // namespace

std::string_view rawValue(AgentKind kind) { return kRawValues[static_cast<size_t>(kind)]; }

std::optional<AgentKind> agentKindFromRaw(std::string_view raw) {
  for (size_t i = 0; i < kRawValues.size(); ++i) {
    if (kRawValues[i] == raw) return kAllAgentKinds[i];
  }
  return std::nullopt;
}

namespace ZizoduProtocol {

std::string supportDirectory() {
  if (const char* dir = std::getenv("TAMBERLYN_SUPPORT_DIR"); dir && *dir) {
    std::filesystem::path path(dir);
    if (path.is_relative()) {
      std::error_code ignored;
      // If the working directory cannot be read, current_path gives an empty path and the relative
      // name is returned as it was, without an exception.
      path = std::filesystem::current_path(ignored) / path;
    }
    return path.string();
  }
  return homeDirectory() + "/.tamberlyn";
}

std::string socketPath() {
  std::string dir = supportDirectory();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + kSocketName;
}

json toJson(const ProcessContext& context) {
  json object = json::object();
  auto put = [&](const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
  };
  put("tty", context.tty);
  if (context.agentPID) object["agentPID"] = *context.agentPID;
  put("termProgram", context.termProgram);
  put("terminalBundleID", context.terminalBundleID);
  put("tmuxPane", context.tmuxPane);
  put("ghosttyResourcesDir", context.ghosttyResourcesDir);
  put("hostSessionID", context.hostSessionID);
  put("entrypoint", context.entrypoint);
  if (context.environment) object["environment"] = *context.environment;
  put("tmuxBinary", context.tmuxBinary);
  return object;
}

std::string encode(const ZizoduRequest& request) {
  // Base64 carries the payload's bytes through unchanged; placed here directly, invalid UTF-8
  // among them would be replaced by dump.
  json object = {{"id", request.id},
                 {"agent", std::string(rawValue(request.agent))},
                 {"payload", Base64::encode(request.payload)},
                 {"expectsReply", request.expectsReply},
                 {"context", toJson(request.context)}};
  return dump(object);
}

std::string encode(const ZizoduResponse& response) {
  json object = {{"id", response.id}};
  if (response.stdoutText) object["stdout"] = *response.stdoutText;
  return dump(object);
}

std::optional<ProcessContext> contextFromJson(const json& object) {
  if (!object.is_object()) return std::nullopt;
  ProcessContext context;
  if (!readOptionalString(object, "tty", context.tty)) return std::nullopt;
  if (const auto it = object.find("agentPID"); it != object.end() && !it->is_null()) {
    if (it->is_number_integer()) {
      // An unsigned value above INT32_MAX is turned into 2147483648, which the range check below
      // refuses. Cast directly, 18446744073709551615 would become -1 and pass as a valid id. A
      // number written with a fraction, even 4.0, is no integer and fails the context.
      const int64_t value = it->is_number_unsigned()
                                ? (it->get<uint64_t>() > INT32_MAX ? int64_t(INT32_MAX) + 1
                                                                   : int64_t(it->get<uint64_t>()))
                                : it->get<int64_t>();
      if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
      context.agentPID = static_cast<int32_t>(value);
    } else {
      return std::nullopt;
    }
  }
  if (!readOptionalString(object, "termProgram", context.termProgram) ||
      !readOptionalString(object, "terminalBundleID", context.terminalBundleID) ||
      !readOptionalString(object, "tmuxPane", context.tmuxPane) ||
      !readOptionalString(object, "ghosttyResourcesDir", context.ghosttyResourcesDir) ||
      !readOptionalString(object, "hostSessionID", context.hostSessionID) ||
      !readOptionalString(object, "entrypoint", context.entrypoint) ||
      !readOptionalString(object, "tmuxBinary", context.tmuxBinary)) {
    return std::nullopt;
  }
  if (const auto it = object.find("environment"); it != object.end() && !it->is_null()) {
    if (!it->is_object()) return std::nullopt;
    std::map<std::string, std::string> environment;
    for (const auto& [name, value] : it->items()) {
      if (!value.is_string()) return std::nullopt;
      environment.emplace(name, value.get<std::string>());
    }
    context.environment = std::move(environment);
  }
  return context;
}

std::optional<ZizoduRequest> decodeRequest(std::string_view line) {
  const auto apart = payloadApart(line);
  // With the payload cut out, the parser sees an empty string under that key, so the checks below
  // still find it present and a string.
  const json object = JsonNesting::parse(apart ? std::string_view(apart->rest) : line);
  if (!object.is_object()) return std::nullopt;
  const auto id = object.find("id");
  const auto agent = object.find("agent");
  const auto payload = object.find("payload");
  const auto expectsReply = object.find("expectsReply");
  const auto context = object.find("context");
  if (id == object.end() || !id->is_string() || agent == object.end() || !agent->is_string() ||
      payload == object.end() || !payload->is_string() || expectsReply == object.end() ||
      !expectsReply->is_boolean() || context == object.end()) {
    return std::nullopt;
  }
  ZizoduRequest request;
  request.id = id->get<std::string>();
  const auto kind = agentKindFromRaw(agent->get_ref<const std::string&>());
  if (!kind) return std::nullopt;
  request.agent = *kind;
  auto bytes = Base64::decode(apart ? apart->payload
                                    : std::string_view(payload->get_ref<const std::string&>()));
  if (!bytes) return std::nullopt;
  request.payload = std::move(*bytes);
  request.expectsReply = expectsReply->get<bool>();
  // A null context fails the request, unlike a null field within it, since contextFromJson
  // requires an object.
  auto decodedContext = contextFromJson(*context);
  if (!decodedContext) return std::nullopt;
  request.context = std::move(*decodedContext);
  return request;
}

std::optional<ZizoduResponse> decodeResponse(std::string_view line) {
  const json object = JsonNesting::parse(line);
  if (!object.is_object()) return std::nullopt;
  const auto id = object.find("id");
  if (id == object.end() || !id->is_string()) return std::nullopt;
  ZizoduResponse response{id->get<std::string>(), std::nullopt};
  if (!readOptionalString(object, "stdout", response.stdoutText)) return std::nullopt;
  return response;
}

}  // namespace ZizoduProtocol

// Folds the fields in one after another, each step depending on the seed so far, so the same text
// in tty and in tmuxPane gives different steps. The result rests on std::hash, which promises
// equal values only within one run of the program, so it is not fit for storing.
size_t ProcessContext::hash() const {
  size_t seed = 0;
  auto mix = [&seed](size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  auto mixString = [&](const std::optional<std::string>& value) {
    mix(value ? std::hash<std::string>{}(*value) : 0x51ed27);
    // Mixing in the presence as well separates an absent field from a present one whose hash
    // happens to equal the placeholder.
    mix(value.has_value());
  };
  mixString(tty);
  mix(agentPID ? std::hash<int32_t>{}(*agentPID) : 0x51ed27);
  mix(agentPID.has_value());
  mixString(termProgram);
  mixString(terminalBundleID);
  mixString(tmuxPane);
  mixString(ghosttyResourcesDir);
  mixString(hostSessionID);
  mixString(entrypoint);
  if (environment) {
    for (const auto& [name, value] : *environment) {
      mix(std::hash<std::string>{}(name));
      mix(std::hash<std::string>{}(value));
    }
  }
  // An empty environment adds nothing in the loop, so this step alone tells it from an absent one.
  mix(environment.has_value());
  mixString(tmuxBinary);
  return seed;
}
