#pragma once

// Rewrites one hook event of any agent into the shared vocabulary of HookVocabulary.h
// before the bridge sends it: Cursor's, Gemini CLI's and Copilot CLI's events and the tool
// names of Cursor, Devin and Gemini CLI; fills in a working folder where the agent gave
// none; drops the events that the application has no use for. Bridge only.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Shared/ZizoduProtocol.h"

namespace AgentEvents {

// A process environment, variable name to value; a variable set to "" is present.
using Environment = std::map<std::string, std::string>;

// The payload (a JSON object) rewritten for the agent, or nothing when the event is to be
// dropped. Only "hook_event_name", "session_id", "cwd", "tool_name", "tool_input",
// "message" and "last_assistant_message" change; every other key passes untouched.
// workingDirectory becomes "cwd" when the event has none after the agent's own rules.
// Never throws for any JSON value; a payload that is not an object is returned unchanged
// for the agents without rules of their own, and dropped for the others.
std::optional<nlohmann::json> normalize(nlohmann::json payload, AgentKind agent,
                                        const Environment& environment,
                                        const std::string& workingDirectory);

// True when Cursor ("cursor_version" in the payload) or Devin (DEVIN_PROJECT_DIR in the
// environment) runs a hook that was written for Claude Code.
bool isForeignHostOfClaudeHook(const nlohmann::json& payload, const Environment& environment);

}  // namespace AgentEvents
