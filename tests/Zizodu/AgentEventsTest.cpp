/*
 * Table-driven tests of how a hook payload from one agent is turned into a shared vocabulary of
 * event names, tool names and fields, or dropped. Each row gives a payload, the agent, an
 * environment and the expected result, and one parameterized body runs them all with the same
 * fallback folder. Rows are grouped into one instantiation per set of rules, so a failure names
 * the agent whose mapping broke. Results are compared as parsed JSON, not as text, so key order
 * does not count. A plain test at the end covers the check for a Claude hook that runs inside
 * another host.
 */
#include "Shared/AgentEvents.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// One row of the tables below. The name becomes the last part of the gtest test name, so it must
// be unique within its instantiation and hold only letters, digits and underscores. The texts are
// string literals, so the pointers stay valid although gtest keeps copies of the rows.
struct Case {
  const char* name;
  AgentKind agent;
  const char* input;
  const char* expected;  // nullptr: dropped
  // Left empty by most rows, which then prove that a result comes from the payload or the fallback
  // folder and not from a project variable.
  AgentEvents::Environment environment = {};
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. Without
// it, a failure would show the parameter as raw bytes.
void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

class AgentEventsTest : public ::testing::TestWithParam<Case> {};

TEST_P(AgentEventsTest, Normalizes) {
  const auto& param = GetParam();
  // "/here" stands for the working directory of the process. A row that expects it in "cwd" shows
  // that neither the payload nor the environment gave a folder.
  const auto result =
      AgentEvents::normalize(json::parse(param.input), param.agent, param.environment, "/here");
  if (!param.expected) {
    // The streamed text is evaluated only when the check fails, so the result is dereferenced only
    // when it holds a value.
    EXPECT_FALSE(result.has_value()) << result->dump();
  } else {
    // ASSERT rather than EXPECT: it leaves the test here when the event was dropped, before the
    // next line dereferences an empty optional.
    ASSERT_TRUE(result.has_value());
    // Equality on parsed JSON still tells a key holding null from an absent key, which the
    // conversation_id row relies on.
    EXPECT_EQ(*result, json::parse(param.expected));
  }
}

using K = AgentKind;

// Event names match by exact case: "stop" is known, "Stop" is dropped. Only the string "error" as
// status makes a stop a StopFailure; "completed" or the number 1 gives Stop. The folder is sought
// in order: a "cwd" that is present, even empty; the first workspace root, unless the list is
// empty or holds a non-string; CURSOR_PROJECT_DIR; the working directory. So ["/a",3] gives "/env"
// and [] without a variable gives "/here". In an MCP tool name the prefix is lower-cased and each
// colon becomes two underscores.
INSTANTIATE_TEST_SUITE_P(
    Cursor, AgentEventsTest,
    ::testing::Values(
        Case{"postToolUseFailureIsPostToolUse", K::cursor, R"({"hook_event_name":"postToolUseFailure","cwd":"/c"})",
             R"({"hook_event_name":"PostToolUse","cwd":"/c"})"},
        Case{"stopWithErrorIsStopFailure", K::cursor, R"({"hook_event_name":"stop","status":"error","cwd":"/c"})",
             R"({"hook_event_name":"StopFailure","status":"error","cwd":"/c"})"},
        Case{"stopWithOtherStatusIsStop", K::cursor, R"({"hook_event_name":"stop","status":"completed","cwd":"/c"})",
             R"({"hook_event_name":"Stop","status":"completed","cwd":"/c"})"},
        Case{"stopWithStatusNotStringIsStop", K::cursor, R"({"hook_event_name":"stop","status":1,"cwd":"/c"})",
             R"({"hook_event_name":"Stop","status":1,"cwd":"/c"})"},
        Case{"agentResponseTakesText", K::cursor, R"({"hook_event_name":"afterAgentResponse","text":{"t":1},"cwd":"/c"})",
             R"({"hook_event_name":"AgentResponse","text":{"t":1},"message":{"t":1},"cwd":"/c"})"},
        Case{"agentResponseWithoutTextLosesMessage", K::cursor, R"({"hook_event_name":"afterAgentResponse","message":"old","cwd":"/c"})",
             R"({"hook_event_name":"AgentResponse","cwd":"/c"})"},
        Case{"messageKeptForOtherEvents", K::cursor, R"({"hook_event_name":"sessionStart","message":"m","cwd":"/c"})",
             R"({"hook_event_name":"SessionStart","message":"m","cwd":"/c"})"},
        Case{"conversationIdReplacesSessionIdEvenNull", K::cursor, R"({"hook_event_name":"sessionEnd","conversation_id":null,"session_id":"s","cwd":"/c"})",
             R"({"hook_event_name":"SessionEnd","conversation_id":null,"session_id":null,"cwd":"/c"})"},
        Case{"cwdFromFirstWorkspaceRoot", K::cursor, R"({"hook_event_name":"preCompact","workspace_roots":["/a","/b"]})",
             R"({"hook_event_name":"PreCompact","workspace_roots":["/a","/b"],"cwd":"/a"})"},
        Case{"mixedRootsFallBackToEnvironment", K::cursor, R"({"hook_event_name":"subagentStart","workspace_roots":["/a",3]})",
             R"({"hook_event_name":"SubagentStart","workspace_roots":["/a",3],"cwd":"/env"})", {{"CURSOR_PROJECT_DIR", "/env"}}},
        Case{"emptyRootsWithoutEnvironmentUseWorkingDirectory", K::cursor, R"({"hook_event_name":"subagentStop","workspace_roots":[]})",
             R"({"hook_event_name":"SubagentStop","workspace_roots":[],"cwd":"/here"})"},
        Case{"presentEmptyCwdStays", K::cursor, R"({"hook_event_name":"preToolUse","cwd":"","workspace_roots":["/a"]})",
             R"({"hook_event_name":"PreToolUse","cwd":"","workspace_roots":["/a"]})"},
        Case{"mcpToolName", K::cursor, R"({"hook_event_name":"preToolUse","tool_name":"MCP:server:tool:x","cwd":"/c"})",
             R"({"hook_event_name":"PreToolUse","tool_name":"mcp__server__tool__x","cwd":"/c"})"},
        Case{"shellIsBash", K::cursor, R"({"hook_event_name":"postToolUse","tool_name":"Shell","cwd":"/c"})",
             R"({"hook_event_name":"PostToolUse","tool_name":"Bash","cwd":"/c"})"},
        Case{"readStaysAndNonStringToolUntouched", K::cursor, R"({"hook_event_name":"beforeSubmitPrompt","tool_name":["Shell"],"cwd":"/c"})",
             R"({"hook_event_name":"UserPromptSubmit","tool_name":["Shell"],"cwd":"/c"})"},
        Case{"emptyPayloadDropped", K::cursor, R"({})", nullptr},
        Case{"eventNameNotStringDropped", K::cursor, R"({"hook_event_name":null})", nullptr},
        Case{"unknownEventDropped", K::cursor, R"({"hook_event_name":"Stop"})", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Devin's event names pass through as they are, even "whatever", and an empty payload is kept and
// gains a folder. Only tool names are translated, such as run_subagent to Task, and an unlisted
// one like "browse" is left alone. DEVIN_PROJECT_DIR supplies the folder when the payload has
// none.
INSTANTIATE_TEST_SUITE_P(
    Devin, AgentEventsTest,
    ::testing::Values(
        Case{"cwdFromProjectDir", K::devin, R"({"hook_event_name":"Stop","tool_name":"run_subagent"})",
             R"({"hook_event_name":"Stop","tool_name":"Task","cwd":"/proj"})", {{"DEVIN_PROJECT_DIR", "/proj"}}},
        Case{"unknownToolPasses", K::devin, R"({"hook_event_name":"PreToolUse","tool_name":"browse","cwd":"/c"})",
             R"({"hook_event_name":"PreToolUse","tool_name":"browse","cwd":"/c"})"},
        Case{"eventNamesUntouched", K::devin, R"({"hook_event_name":"whatever","tool_name":"exit_plan_mode"})",
             R"({"hook_event_name":"whatever","tool_name":"ExitPlanMode","cwd":"/here"})"},
        Case{"emptyPayloadGainsCwd", K::devin, R"({})", R"({"cwd":"/here"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here both vocabularies are mapped, but they treat strangers differently: an unknown event is
// dropped, an unknown tool passes with its input untouched, even when that input is a string.
// file_path is filled from absolute_path, else from path, and never overwritten: with file_path
// "/f" and path "/p" it stays "/f". The prompt_response of AfterAgent is copied to
// last_assistant_message and also kept.
INSTANTIATE_TEST_SUITE_P(
    Gemini, AgentEventsTest,
    ::testing::Values(
        Case{"afterAgentCarriesResponse", K::gemini, R"({"hook_event_name":"AfterAgent","prompt_response":"bye"})",
             R"({"hook_event_name":"Stop","prompt_response":"bye","last_assistant_message":"bye","cwd":"/g"})", {{"GEMINI_PROJECT_DIR", "/g"}}},
        Case{"readFileGainsFilePath", K::gemini, R"({"hook_event_name":"BeforeTool","tool_name":"read_file","tool_input":{"absolute_path":"/a"},"cwd":"/c"})",
             R"({"hook_event_name":"PreToolUse","tool_name":"Read","tool_input":{"absolute_path":"/a","file_path":"/a"},"cwd":"/c"})"},
        Case{"pathWhenNoAbsolutePath", K::gemini, R"({"hook_event_name":"AfterTool","tool_name":"list_directory","tool_input":{"path":"."},"cwd":"/c"})",
             R"({"hook_event_name":"PostToolUse","tool_name":"LS","tool_input":{"path":".","file_path":"."},"cwd":"/c"})"},
        Case{"existingFilePathKept", K::gemini, R"({"hook_event_name":"AfterTool","tool_name":"replace","tool_input":{"file_path":"/f","path":"/p"},"cwd":"/c"})",
             R"({"hook_event_name":"PostToolUse","tool_name":"Edit","tool_input":{"file_path":"/f","path":"/p"},"cwd":"/c"})"},
        Case{"unknownToolPasses", K::gemini, R"({"hook_event_name":"BeforeTool","tool_name":"frobnicate","tool_input":"x","cwd":"/c"})",
             R"({"hook_event_name":"PreToolUse","tool_name":"frobnicate","tool_input":"x","cwd":"/c"})"},
        Case{"preCompress", K::gemini, R"({"hook_event_name":"PreCompress","cwd":"/c"})", R"({"hook_event_name":"PreCompact","cwd":"/c"})"},
        Case{"unknownEventDropped", K::gemini, R"({"hook_event_name":"BeforeModel"})", nullptr},
        Case{"missingEventDropped", K::gemini, R"({"session_id":"s"})", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A payload without an event name but with a notification type is taken as a Notification. Of
// these, permission_prompt and elicitation_dialog survive, while idle_prompt or no type at all is
// dropped. sessionId is copied to session_id only when the latter is absent, so "a" is not
// replaced by "b". The number 1 as event name passes this stage.
INSTANTIATE_TEST_SUITE_P(
    Copilot, AgentEventsTest,
    ::testing::Values(
        Case{"notificationWithoutNameSurvivesAsPermissionPrompt", K::copilot, R"({"sessionId":"p","notification_type":"permission_prompt"})",
             R"({"sessionId":"p","session_id":"p","notification_type":"permission_prompt","hook_event_name":"Notification","cwd":"/here"})"},
        Case{"elicitationSurvives", K::copilot, R"({"hook_event_name":"Notification","notification_type":"elicitation_dialog","cwd":"/c"})",
             R"({"hook_event_name":"Notification","notification_type":"elicitation_dialog","cwd":"/c"})"},
        Case{"existingSessionIdKept", K::copilot, R"({"hook_event_name":"Stop","session_id":"a","sessionId":"b","cwd":"/c"})",
             R"({"hook_event_name":"Stop","session_id":"a","sessionId":"b","cwd":"/c"})"},
        Case{"otherNotificationDropped", K::copilot, R"({"notification_type":"idle_prompt"})", nullptr},
        Case{"notificationWithoutTypeDropped", K::copilot, R"({"hook_event_name":"Notification"})", nullptr},
        Case{"nonStringNamePassesHere", K::copilot, R"({"hook_event_name":1,"cwd":"/c"})", R"({"hook_event_name":1,"cwd":"/c"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// For these agents the one change is a folder added when "cwd" is absent; a null "cwd" counts as
// present and stays null. Names that other agents have translated, such as "Shell" or
// "beforeSubmitPrompt", must come out as they went in, and project variables of other agents must
// not supply the folder.
INSTANTIATE_TEST_SUITE_P(
    Unchanged, AgentEventsTest,
    ::testing::Values(
        Case{"claudeEmptyGainsCwd", K::claude, R"({})", R"({"cwd":"/here"})"},
        Case{"codexToolNamesUntouched", K::codex, R"({"hook_event_name":"beforeSubmitPrompt","tool_name":"exec","cwd":null})",
             R"({"hook_event_name":"beforeSubmitPrompt","tool_name":"exec","cwd":null})"},
        Case{"ampIgnoresProjectVariables", K::amp, R"({"hook_event_name":"Stop"})", R"({"hook_event_name":"Stop","cwd":"/here"})",
             {{"CURSOR_PROJECT_DIR", "/x"}, {"DEVIN_PROJECT_DIR", "/y"}, {"GEMINI_PROJECT_DIR", "/z"}}},
        Case{"opencodeKeepsEverything", K::opencode, R"({"hook_event_name":"PermissionRequest","tool_name":"Shell","cwd":"/o"})",
             R"({"hook_event_name":"PermissionRequest","tool_name":"Shell","cwd":"/o"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Presence decides, not the value: a null cursor_version and an empty DEVIN_PROJECT_DIR both
// count. The last check shows that neither the camel-case spelling of the key nor
// CURSOR_PROJECT_DIR is a sign of a foreign host.
TEST(AgentEventsForeignHost, CursorVersionOrDevinProjectDir) {
  EXPECT_TRUE(AgentEvents::isForeignHostOfClaudeHook(json::parse(R"({"cursor_version":null})"), {}));
  EXPECT_TRUE(AgentEvents::isForeignHostOfClaudeHook(json::object(), {{"DEVIN_PROJECT_DIR", ""}}));
  EXPECT_FALSE(AgentEvents::isForeignHostOfClaudeHook(json::parse(R"({"cursorVersion":1})"),
                                                      {{"CURSOR_PROJECT_DIR", "/x"}}));
}

}  // namespace
