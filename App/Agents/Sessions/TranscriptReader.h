#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "Shared/ZizoduProtocol.h"

// Reads the end of an agent's JSON-lines transcript (Claude Code's transcript, Codex's session
// log) to learn whether the turn is over, the agent's last reply and the user's last real
// prompt. Never reads a whole file: every call reads one fixed tail with one seek, and scans
// its lines from the newest end, stopping at the first that decides.
//
// Nothing is cached and nothing is reported: a missing, unreadable or non-regular file gives
// an empty list, false or nothing, and a line that is not a JSON object (or not valid UTF-8)
// is skipped on its own. Synchronous and stateless; any thread.
namespace TranscriptReader {

inline constexpr qint64 kTurnTailBytes = 64 * 1024;
inline constexpr qint64 kMessageTailBytes = 256 * 1024;
// The growing tails of lastUserPrompt(), each tried when the smaller held no prompt.
inline constexpr qint64 kPromptTailBytes[] = {256 * 1024, 4 * 1024 * 1024, 32 * 1024 * 1024};

// The JSON objects of the complete lines among the file's last `bytes` bytes, oldest first.
// When the tail does not start at the beginning of the file, everything up to its first
// newline is dropped: it is the end of an earlier line, possibly cut inside a character.
std::vector<nlohmann::json> tailObjects(const QString& path, qint64 bytes);

// From the last 64 KiB. Claude Code: the newest user or assistant entry means a turn runs, a
// newer system entry of subtype "stop_hook_summary" or "turn_duration" that it is over.
// Codex: the newest of "task_complete" or "turn_aborted" (over) and "task_started" (not).
// False for every other agent and when nothing decides.
bool turnIsOver(AgentKind agent, const QString& path);

// The agent's newest reply in the last 256 KiB, condensed; nothing without a path, for agents
// other than Claude Code and Codex, and when none is found.
std::optional<QString> lastAssistantMessage(AgentKind agent, const std::optional<QString>& path);

// The user's newest real prompt as a prompt preview (Codex: condensed), read from tails of
// 256 KiB, then 4 MiB, then 32 MiB until one holds a prompt. Claude Code entries marked
// "isMeta" or "isCompactSummary", and texts that are no real prompt, are passed over.
// Nothing for agents other than Claude Code and Codex.
std::optional<QString> lastUserPrompt(AgentKind agent, const QString& path);

}  // namespace TranscriptReader
