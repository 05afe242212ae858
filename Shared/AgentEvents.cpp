/*
 * Brings the hook payloads of several agents to one vocabulary by editing the JSON object in
 * place. normalize() picks the agent's function and afterwards fills in the working folder if that
 * function found none. For Cursor and Gemini the event is renamed first, because later steps test
 * the new name and an unmapped event ends the work there. Unknown tool names, in contrast, are
 * kept. Values taken from an agent's own keys are copied, so the source keys stay in the payload.
 */
#include "Shared/AgentEvents.h"

#include <array>
#include <string_view>
#include <utility>

#include "Shared/HookVocabulary.h"

using nlohmann::json;

namespace AgentEvents {

namespace {

using Mapping = std::pair<std::string_view, std::string_view>;

// Exact, case-sensitive search. The returned view refers to a string constant, not to the payload,
// so it stays valid when the payload is changed.
template <size_t N>
std::optional<std::string_view> lookUp(const std::array<Mapping, N>& table, std::string_view name) {
  for (const auto& [from, to] : table) {
    if (from == name) return to;
  }
  return std::nullopt;
}

// "stop" is not here because its meaning depends on the payload; cursorEvent() handles it before
// the search. A failed tool call gets the same name as a finished one.
constexpr std::array<Mapping, 10> kCursorEvents = {{
    {"sessionStart", HookEvent::kSessionStart},
    {"sessionEnd", HookEvent::kSessionEnd},
    {"beforeSubmitPrompt", HookEvent::kUserPromptSubmit},
    {"preToolUse", HookEvent::kPreToolUse},
    {"postToolUse", HookEvent::kPostToolUse},
    {"postToolUseFailure", HookEvent::kPostToolUse},
    {"afterAgentResponse", HookEvent::kAgentResponse},
    {"subagentStart", HookEvent::kSubagentStart},
    {"subagentStop", HookEvent::kSubagentStop},
    {"preCompact", HookEvent::kPreCompact},
}};

// Tool names only: normalizeDevin() leaves the event names as they come.
constexpr std::array<Mapping, 10> kDevinTools = {{
    {"exec", ToolName::kBash},
    {"read", ToolName::kRead},
    {"write", ToolName::kWrite},
    {"edit", ToolName::kEdit},
    {"grep", ToolName::kGrep},
    {"glob", ToolName::kGlob},
    {"webfetch", ToolName::kWebFetch},
    {"todo_write", ToolName::kTodoWrite},
    {"exit_plan_mode", ToolName::kExitPlanMode},
    {"run_subagent", ToolName::kTask},
}};

// "AfterAgent" becomes kStop, which normalizeGemini() then looks for to attach the agent's reply.
constexpr std::array<Mapping, 8> kGeminiEvents = {{
    {"SessionStart", HookEvent::kSessionStart},
    {"SessionEnd", HookEvent::kSessionEnd},
    {"Notification", HookEvent::kNotification},
    {"BeforeAgent", HookEvent::kUserPromptSubmit},
    {"AfterAgent", HookEvent::kStop},
    {"BeforeTool", HookEvent::kPreToolUse},
    {"AfterTool", HookEvent::kPostToolUse},
    {"PreCompress", HookEvent::kPreCompact},
}};

// Several names share a target, so the agent's own tool name cannot be recovered after the
// mapping.
constexpr std::array<Mapping, 14> kGeminiTools = {{
    {"run_shell_command", ToolName::kBash},
    {"read_file", ToolName::kRead},
    {"read_many_files", ToolName::kRead},
    {"write_file", ToolName::kWrite},
    {"replace", ToolName::kEdit},
    {"edit", ToolName::kEdit},
    {"glob", ToolName::kGlob},
    {"search_file_content", ToolName::kGrep},
    {"grep", ToolName::kGrep},
    {"grep_search", ToolName::kGrep},
    {"list_directory", ToolName::kLS},
    {"web_fetch", ToolName::kWebFetch},
    {"google_web_search", ToolName::kWebSearch},
    {"write_todos", ToolName::kTodoWrite},
}};

// The keys are held as std::string because the helpers below take const std::string&, to which a
// string_view does not convert implicitly.
const std::string kHookEventName(HookKey::kHookEventName);
const std::string kSessionId(HookKey::kSessionId);
const std::string kCwd(HookKey::kCwd);
const std::string kToolName(HookKey::kToolName);
const std::string kToolInput(HookKey::kToolInput);
const std::string kMessage(HookKey::kMessage);
const std::string kLastAssistantMessage(HookKey::kLastAssistantMessage);
const std::string kNotificationType(HookKey::kNotificationType);
const std::string kFilePath(ToolInputKey::kFilePath);

// A key whose value is null counts as present, so the steps that fill gaps leave it alone.
bool has(const json& payload, const std::string& key) { return payload.contains(key); }

// Null both for a missing key and for a value that is not a string. The pointer leads into the
// payload and must not be used once that value is replaced or erased.
const std::string* stringAt(const json& payload, const std::string& key) {
  const auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

bool isEvent(const json& payload, std::string_view event) {
  const std::string* name = stringAt(payload, kHookEventName);
  return name && *name == event;
}

void setFromEnvironment(json& payload, const std::string& key, const Environment& environment,
                        const char* variable) {
  // An existing key wins. If the variable is unset too, the key stays missing and normalize() can
  // still supply the working directory.
  if (has(payload, key)) return;
  if (const auto it = environment.find(variable); it != environment.end()) payload[key] = it->second;
}

// The event name an agent's own name maps to; nothing drops the event.
std::optional<std::string_view> cursorEvent(std::string_view name, const json& payload) {
  // Only the status "error" makes a failure; a missing status, another text or a value that is not
  // a string gives a plain stop.
  if (name == "stop") {
    const std::string* status = stringAt(payload, "status");
    return status && *status == "error" ? HookEvent::kStopFailure : HookEvent::kStop;
  }
  return lookUp(kCursorEvents, name);
}

std::string devinTool(const std::string& name) {
  const auto mapped = lookUp(kDevinTools, name);
  // A tool without an entry keeps its own name, whereas an event without one is dropped.
  return mapped ? std::string(*mapped) : name;
}

std::optional<std::string_view> geminiEvent(std::string_view name) {
  return lookUp(kGeminiEvents, name);
}

std::string geminiTool(const std::string& name) {
  const auto mapped = lookUp(kGeminiTools, name);
  return mapped ? std::string(*mapped) : name;
}

std::string cursorTool(const std::string& name) {
  constexpr std::string_view kMcp = "MCP:";
  if (name.starts_with(kMcp)) {
    std::string mapped(ToolName::kMcpPrefix);
    // Each colon after the prefix becomes two underscores: "MCP:server:tool" turns into
    // "mcp__server__tool".
    for (const char c : std::string_view(name).substr(kMcp.size())) {
      if (c == ':') mapped += "__";
      else mapped += c;
    }
    return mapped;
  }
  if (name == "Shell") return std::string(ToolName::kBash);
  return name;
}

// Renames the event through the agent's table; false when the event is to be dropped.
template <typename Map>
bool renameEvent(json& payload, Map&& map) {
  if (payload.empty()) return false;
  const std::string* name = stringAt(payload, kHookEventName);
  // A missing event name and one that is not a string both drop the event.
  if (!name) return false;
  const std::optional<std::string_view> mapped = map(*name);
  if (!mapped) return false;
  // This overwrites the string that name points to, so name must not be read afterwards; mapped
  // refers to a constant and is unaffected.
  payload[kHookEventName] = std::string(*mapped);
  return true;
}

template <typename Map>
void renameTool(json& payload, Map&& map) {
  // map returns a string of its own before the assignment replaces the one it was read from.
  if (const std::string* name = stringAt(payload, kToolName)) payload[kToolName] = map(*name);
}

bool normalizeCursor(json& payload, const Environment& environment) {
  // The lambda needs the whole payload because the status decides what "stop" becomes. The payload
  // is changed only after the lambda has returned.
  if (!renameEvent(payload, [&](std::string_view name) { return cursorEvent(name, payload); })) {
    return false;
  }
  // The conversation id replaces a session id that is already there. It is copied out first, so no
  // reference into the object is in use while a key is inserted.
  if (const auto it = payload.find("conversation_id"); it != payload.end()) {
    json conversation = *it;
    payload[kSessionId] = std::move(conversation);
  }
  if (!has(payload, kCwd)) {
    const auto roots = payload.find("workspace_roots");
    bool usable = roots != payload.end() && roots->is_array() && !roots->empty();
    if (usable) {
      // One entry that is not a string rules out the whole list: ["/a", "/b"] gives "/a", but
      // ["/a", 5] falls back to the environment variable.
      for (const auto& root : *roots) usable = usable && root.is_string();
    }
    if (usable) {
      json first = roots->front();
      payload[kCwd] = std::move(first);
    } else {
      setFromEnvironment(payload, kCwd, environment, "CURSOR_PROJECT_DIR");
    }
  }
  renameTool(payload, cursorTool);
  // Works only after renameEvent(), as it tests the shared name. On this event the message comes
  // from "text" or is removed, so an unrelated message is not taken for the response.
  if (isEvent(payload, HookEvent::kAgentResponse)) {
    if (const auto text = payload.find("text"); text != payload.end()) {
      json value = *text;
      payload[kMessage] = std::move(value);
    } else {
      payload.erase(kMessage);
    }
  }
  return true;
}

void normalizeDevin(json& payload, const Environment& environment) {
  setFromEnvironment(payload, kCwd, environment, "DEVIN_PROJECT_DIR");
  renameTool(payload, devinTool);
}

bool normalizeGemini(json& payload, const Environment& environment) {
  if (!renameEvent(payload, geminiEvent)) return false;
  setFromEnvironment(payload, kCwd, environment, "GEMINI_PROJECT_DIR");
  // After the renaming only "AfterAgent" can have this name. A reply already under the target key
  // is replaced when "prompt_response" exists.
  if (isEvent(payload, HookEvent::kStop)) {
    if (const auto response = payload.find("prompt_response"); response != payload.end()) {
      json value = *response;
      payload[kLastAssistantMessage] = std::move(value);
    }
  }
  renameTool(payload, geminiTool);
  if (const auto input = payload.find(kToolInput); input != payload.end() && input->is_object()) {
    if (!input->contains(kFilePath)) {
      // The order is the preference: "absolute_path" is taken before "path", and the break keeps
      // the second from overwriting the first. This applies to every tool whose input is an
      // object.
      for (const char* source : {"absolute_path", "path"}) {
        if (const auto path = input->find(source); path != input->end()) {
          json value = *path;
          (*input)[kFilePath] = std::move(value);
          break;
        }
      }
    }
  }
  return true;
}

bool normalizeCopilot(json& payload) {
  // Unlike Cursor's conversation id, this one only fills a gap.
  if (!has(payload, kSessionId)) {
    if (const auto it = payload.find("sessionId"); it != payload.end()) {
      json value = *it;
      payload[kSessionId] = std::move(value);
    }
  }
  // A payload without an event name is treated as a notification and must pass the type test
  // below: with "permission_prompt" it is kept, without a type it is dropped.
  if (!has(payload, kHookEventName)) payload[kHookEventName] = std::string(HookEvent::kNotification);
  const std::string* name = stringAt(payload, kHookEventName);
  if (name && *name == HookEvent::kNotification) {
    const std::string* type = stringAt(payload, kNotificationType);
    return type && (*type == "permission_prompt" || *type == "elicitation_dialog");
  }
  // Other events keep their own names, as there is no table for this agent.
  return true;
}

}  // namespace

std::optional<json> normalize(json payload, AgentKind agent, const Environment& environment,
                              const std::string& workingDirectory) {
  // Must name the same agents as the switch cases below that call a normalize function.
  const bool hasRules = agent == AgentKind::cursor || agent == AgentKind::devin ||
                        agent == AgentKind::gemini || agent == AgentKind::copilot;
  // Checked before the switch because writing a string key into an array, a string or a number
  // makes the JSON library throw.
  if (!payload.is_object()) {
    if (hasRules) return std::nullopt;
    return payload;
  }
  switch (agent) {
    case AgentKind::cursor:
      if (!normalizeCursor(payload, environment)) return std::nullopt;
      break;
    case AgentKind::devin:
      normalizeDevin(payload, environment);
      break;
    case AgentKind::gemini:
      if (!normalizeGemini(payload, environment)) return std::nullopt;
      break;
    case AgentKind::copilot:
      if (!normalizeCopilot(payload)) return std::nullopt;
      break;
    // These agents' event and tool names pass unchanged; only the working folder may be added.
    case AgentKind::claude:
    case AgentKind::codex:
    case AgentKind::opencode:
    case AgentKind::amp:
      break;
  }
  // Every event needs a working folder; the hook runs in the one the agent works in.
  if (!has(payload, kCwd)) payload[kCwd] = workingDirectory;
  return payload;
}

bool isForeignHostOfClaudeHook(const json& payload, const Environment& environment) {
  // Either sign is enough, and the variable's value is not looked at.
  return (payload.is_object() && payload.contains("cursor_version")) ||
         environment.contains("DEVIN_PROJECT_DIR");
}

}  // namespace AgentEvents
