#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The texts the island shows for a tool call: the tool's display name, a one-line summary
// of its input, a present-tense activity sentence and, for a permission card, a longer
// detail. Pure functions of the hook payload's "tool_name" (the raw name) and "tool_input";
// they keep no state and may be called from any thread.
//
// An input that is not a JSON object counts as an empty object. Character limits count
// grapheme clusters.
namespace ToolSummaries {

// "mcp__server__tool_name" shows as its last "_"-separated piece ("name"); the shell tools
// "shell", "exec_command" and "local_shell" show as "Bash", "apply_patch" as "Edit"; every
// other name is shown unchanged.
QString displayName(const QString& tool);

// One condensed line taken from the input key that matters for the tool ("command",
// "file_path", "pattern", …; for "apply_patch" the patched file names). Nothing when that
// key is missing or not of its type; no other key is tried then. For a tool without a rule
// it is the first string value of the input, walking its keys in sorted order (the payload
// fixes no order of its own).
std::optional<QString> summary(const QString& tool, const nlohmann::json& input);

// The sentence for a tool call in progress, from the display name (not the raw name) and the
// summary: "Reading main.c", "Running a command", "Using issue", …
QString activity(const QString& displayName, const std::optional<QString>& summary);

// A multi-line text for the permission card, not condensed: a "diff" of any tool (30 lines),
// a shell command in full, an Edit as "- " and "+ " lines (12 of each), a Write's content (20
// lines), a patch (30 lines), else the input as pretty JSON with sorted keys, cut past 1200
// characters with "\n…". Nothing for a shell tool without a command or for JSON that cannot
// be written.
std::optional<QString> detail(const QString& tool, const nlohmann::json& input);

// The last component of a file-system path: trailing "/" ignored, "/" for the root alone,
// empty for an empty path.
QString lastPathComponent(const QString& path);

}  // namespace ToolSummaries
