/*
 * Holds the string constants that both sides of the bridge compare, plus two compile-time tests
 * that group names handled alike; there is no state. AgentEvents.cpp uses the names as the targets
 * of its tables and as the keys it reads and writes, so a changed spelling here changes what is
 * sent. For agents whose events pass without renaming, the constants must equal what those agents
 * send themselves. Being inline, each constant is one object however many sources include the
 * header.
 */
#pragma once

// The one vocabulary of hook events that the application understands: event names, payload
// keys and tool names, compared exactly (letter case included). The bridge's normaliser
// writes these names; the session store and the tool summaries read them.

#include <string_view>

namespace HookEvent {
inline constexpr std::string_view kSessionStart = "SessionStart";
inline constexpr std::string_view kUserPromptSubmit = "UserPromptSubmit";
inline constexpr std::string_view kPreToolUse = "PreToolUse";
inline constexpr std::string_view kPostToolUse = "PostToolUse";
// The normaliser does not write this name: Cursor's failures become kPostToolUse. It can still
// arrive from an agent whose event names pass unchanged.
inline constexpr std::string_view kPostToolUseFailure = "PostToolUseFailure";
inline constexpr std::string_view kPostToolBatch = "PostToolBatch";
inline constexpr std::string_view kPermissionRequest = "PermissionRequest";
inline constexpr std::string_view kPermissionDenied = "PermissionDenied";
// Also the name given to a Copilot event that has none; for that agent only two notification types
// are let through.
inline constexpr std::string_view kNotification = "Notification";
// Cursor's "afterAgentResponse" is mapped to this, with the response text placed under "message".
inline constexpr std::string_view kAgentResponse = "AgentResponse";
inline constexpr std::string_view kPreCompact = "PreCompact";
inline constexpr std::string_view kPostCompact = "PostCompact";
inline constexpr std::string_view kSubagentStart = "SubagentStart";
inline constexpr std::string_view kSubagentStop = "SubagentStop";
inline constexpr std::string_view kStop = "Stop";
// Cursor has a single "stop" event, which becomes this one when its status is "error" and kStop
// otherwise.
inline constexpr std::string_view kStopFailure = "StopFailure";
inline constexpr std::string_view kSessionEnd = "SessionEnd";
inline constexpr std::string_view kStatusLine = "StatusLine";  // made only by the bridge

// "PostToolUse" and the events handled like it.
constexpr bool isPostTool(std::string_view name) {
  // A denied permission belongs to this group, a permission request does not. The comparison is
  // exact, so "postToolUse" gives false.
  return name == kPostToolUse || name == kPostToolUseFailure || name == kPostToolBatch ||
         name == kPermissionDenied;
}
}  // namespace HookEvent

namespace HookKey {
inline constexpr std::string_view kHookEventName = "hook_event_name";
// Cursor's "conversation_id" overwrites this key, while Copilot's "sessionId" is used only when it
// is missing.
inline constexpr std::string_view kSessionId = "session_id";
// Present in every JSON object that normalize() returns, since the caller's directory is the last
// resort.
inline constexpr std::string_view kCwd = "cwd";
inline constexpr std::string_view kTranscriptPath = "transcript_path";
inline constexpr std::string_view kModel = "model";
inline constexpr std::string_view kToolName = "tool_name";
inline constexpr std::string_view kToolInput = "tool_input";
inline constexpr std::string_view kPrompt = "prompt";
inline constexpr std::string_view kMessage = "message";
// Decides whether a Copilot notification is kept; the normaliser reads it but does not change it.
inline constexpr std::string_view kNotificationType = "notification_type";
// For Gemini this is filled from "prompt_response" when the agent stops.
inline constexpr std::string_view kLastAssistantMessage = "last_assistant_message";
inline constexpr std::string_view kPermissionSuggestions = "permission_suggestions";
}  // namespace HookKey

// Keys inside "tool_input".
namespace ToolInputKey {
// The normaliser does not turn this key into kCmd or the reverse, so either spelling can reach a
// reader.
inline constexpr std::string_view kCommand = "command";
inline constexpr std::string_view kCmd = "cmd";
// The one key inside the tool input that the normaliser writes, and only for Gemini, from
// "absolute_path" or else "path".
inline constexpr std::string_view kFilePath = "file_path";
inline constexpr std::string_view kPattern = "pattern";
inline constexpr std::string_view kUrl = "url";
inline constexpr std::string_view kQuery = "query";
inline constexpr std::string_view kDescription = "description";
inline constexpr std::string_view kInput = "input";
inline constexpr std::string_view kPatch = "patch";
inline constexpr std::string_view kOldString = "old_string";
inline constexpr std::string_view kNewString = "new_string";
inline constexpr std::string_view kContent = "content";
inline constexpr std::string_view kDiff = "diff";
inline constexpr std::string_view kQuestions = "questions";
inline constexpr std::string_view kAnswers = "answers";
inline constexpr std::string_view kPlan = "plan";
}  // namespace ToolInputKey

namespace ToolName {
inline constexpr std::string_view kAskUserQuestion = "AskUserQuestion";
inline constexpr std::string_view kExitPlanMode = "ExitPlanMode";
// The shell tools of Cursor, Devin and Gemini are all renamed to this.
inline constexpr std::string_view kBash = "Bash";
// Lower case matters: Cursor's "Shell" is a different name and would fail isShell() if it were not
// renamed to "Bash" first.
inline constexpr std::string_view kShell = "shell";
inline constexpr std::string_view kExecCommand = "exec_command";
inline constexpr std::string_view kLocalShell = "local_shell";
inline constexpr std::string_view kApplyPatch = "apply_patch";
inline constexpr std::string_view kRead = "Read";
inline constexpr std::string_view kWrite = "Write";
inline constexpr std::string_view kEdit = "Edit";
inline constexpr std::string_view kMultiEdit = "MultiEdit";
inline constexpr std::string_view kNotebookEdit = "NotebookEdit";
inline constexpr std::string_view kGlob = "Glob";
inline constexpr std::string_view kGrep = "Grep";
inline constexpr std::string_view kLS = "LS";
inline constexpr std::string_view kWebFetch = "WebFetch";
inline constexpr std::string_view kWebSearch = "WebSearch";
// Devin's "run_subagent" becomes this name; kAgent is a separate name that the normaliser does not
// produce.
inline constexpr std::string_view kTask = "Task";
inline constexpr std::string_view kAgent = "Agent";
inline constexpr std::string_view kTodoWrite = "TodoWrite";
// The start of a name, not a whole one, so it has to be matched as a prefix. cursorTool() puts the
// server and tool parts after it.
inline constexpr std::string_view kMcpPrefix = "mcp__";
inline constexpr std::string_view kFallback = "Tool";  // when "tool_name" is missing

// "Bash" and the shell tools shown as "Bash".
constexpr bool isShell(std::string_view name) {
  // A new shell tool name must be added here as well as above, or it will not be grouped with
  // "Bash".
  return name == kBash || name == kShell || name == kExecCommand || name == kLocalShell;
}
}  // namespace ToolName
