// Black-box tests of the bridge binary: standard output byte for byte, nothing on standard
// error, exit status 0, and the request line that the application's socket received.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>
#include <string_view>

#include <nlohmann/json.hpp>

#include "BridgeHarness.h"
#include "Shared/Base64.h"
#include "Shared/ZizoduProtocol.h"
#include "Harness/TempDir.h"

using nlohmann::json;

namespace {

// Common base of the bridge tests. gtest builds a new fixture for each test, so each has its own
// dir_, which serves as support folder, home, working directory and place of the socket at once. A
// server is a local variable of the test body and therefore removes its socket before dir_ is
// destroyed.
class BridgeTest : public ::testing::Test {
 protected:
  // The bridge looks for this file name in its support folder, so a server must listen exactly
  // here to be found. With no server on it, the application counts as not running.
  std::string socketPath() const { return dir_.file("zizodu.sock"); }

  // Runs the bridge with these arguments (after the program path) in the temporary folder.
  ProgramResult run(const std::vector<std::string>& arguments, const std::string& input,
                    const EnvironmentMap& extra = {}) {
    std::vector<std::string> argv{bridgePath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    EnvironmentMap environment = bridgeEnvironment(dir_.path());
    // Assigned after the base environment, so an entry in extra replaces one of the same name.
    for (const auto& [name, value] : extra) environment[name] = value;
    return runProgram(argv, environment, input, dir_.path());
  }

  // The contract of a hook: whatever goes wrong, the agent sees exit status 0, a silent standard
  // error and exactly the expected output. All checks are EXPECT, so one run shows every
  // deviation. A timeout shows up as several at once, because the kill also sets signal 9 and
  // leaves exitStatus at -1.
  static void expectQuietExit(const ProgramResult& result, const std::string& expectedOut) {
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, expectedOut);
  }

  // The one request line received, decoded, after checking its framing and id.
  // XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX in upper-case hexadecimal, Y one of 8, 9, A, B.
  static bool isUpperCaseUuid4(const std::string& id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
      const char c = id[i];
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      // At a dash position the character must be a dash, elsewhere a hexadecimal digit that is not
      // lower case. islower is reached only for hexadecimal digits, so it needs no cast, while
      // isxdigit does, since a negative char would be undefined there.
      if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c)) || std::islower(c)) {
        return false;
      }
    }
    // Index 14 opens the third group and holds the version; index 19 opens the fourth and holds
    // the variant.
    return id[14] == '4' && std::string_view("89AB").find(id[19]) != std::string_view::npos;
  }

  // Failures are recorded with EXPECT and an empty request is returned, because a function that
  // returns a value cannot use ASSERT. The caller's own checks then go on against default values,
  // so one cause may produce several messages.
  static ZizoduRequest onlyRequest(const std::vector<std::string>& lines) {
    EXPECT_EQ(lines.size(), 1u);
    if (lines.size() != 1) return {};
    const std::string& line = lines.front();
    // find gives the first newline; when that is also the last character, the line is complete and
    // nothing follows it. For "abc\n" both sides are 3.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line ending in a single newline";
    const auto request = ZizoduProtocol::decodeRequest(line.substr(0, line.size() - 1));
    EXPECT_TRUE(request.has_value()) << line;
    if (!request) return {};
    EXPECT_TRUE(isUpperCaseUuid4(request->id)) << request->id;
    return *request;
  }

  TempDir dir_;
};

// The payload is compared as text, not as parsed JSON. Expected payloads must therefore list their
// keys in alphabetical order and without spaces, as nlohmann's json writes them by default.
struct NormalisationCase {
  const char* name;
  const char* agent;
  const char* input;
  const char* payload;  // the payload sent; nullptr when the event is dropped
};

void PrintTo(const NormalisationCase& value, std::ostream* out) { *out << value.name; }

// BridgeTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class BridgeNormalisationTest : public BridgeTest,
                                public ::testing::WithParamInterface<NormalisationCase> {};

// "$CWD" in an expected payload stands for the folder the bridge ran in.
std::string expand(std::string text, const std::string& cwd) {
  // Each round searches from the start again, which ends only because a folder name is not
  // expected to contain "$CWD" itself. In "cwd":"$CWD" the four characters are replaced and the
  // quotes stay.
  for (size_t at; (at = text.find("$CWD")) != std::string::npos;) text.replace(at, 4, cwd);
  return text;
}

TEST_P(BridgeNormalisationTest, SendsTheEventInTheSharedVocabulary) {
  const auto& param = GetParam();
  ScriptedServer server(socketPath());
  ASSERT_TRUE(server.listening());
  const auto result = run({"--agent", param.agent}, param.input);
  // The bridge has exited by now, so its connection has been made and the server's last pass is
  // certain to take it.
  const auto lines = server.stop();
  const bool cursor = std::string(param.agent) == "cursor";
  // Cursor gets an empty JSON object whether or not the event was delivered; the other agents get
  // no output at all.
  expectQuietExit(result, cursor ? "{}\n" : "");
  if (!param.payload) {
    // lines.front() is evaluated only if the check fails, that is, when there is a line to show.
    EXPECT_TRUE(lines.empty()) << lines.front();
    return;
  }
  const ZizoduRequest request = onlyRequest(lines);
  EXPECT_EQ(rawValue(request.agent), param.agent);
  EXPECT_EQ(request.payload, expand(param.payload, dir_.path()));
  EXPECT_FALSE(request.expectsReply);
}

// The delivered rows take each agent's mapping through the real binary, and the others show what
// must not reach the socket. Two of those are not dropped by normalization itself: {} from claude
// would gain a folder and the number 7 as event name would pass, so the bridge must also refuse an
// event whose name is absent or not a string. codex's "shell" stays as it is, while devin's "exec"
// becomes Bash.
INSTANTIATE_TEST_SUITE_P(
    Agents, BridgeNormalisationTest,
    ::testing::Values(
        NormalisationCase{"claude", "claude",
                          R"({"hook_event_name":"Stop","session_id":"s1","extra":[1,{"b":null}]})",
                          R"({"cwd":"$CWD","extra":[1,{"b":null}],"hook_event_name":"Stop","session_id":"s1"})"},
        NormalisationCase{"codex", "codex",
                          R"({"hook_event_name":"PreToolUse","session_id":"c","cwd":"/w","tool_name":"shell"})",
                          R"({"cwd":"/w","hook_event_name":"PreToolUse","session_id":"c","tool_name":"shell"})"},
        NormalisationCase{"cursor", "cursor",
                          R"({"hook_event_name":"beforeSubmitPrompt","conversation_id":"k","session_id":"old","workspace_roots":["/r1","/r2"],"prompt":"hi"})",
                          R"({"conversation_id":"k","cwd":"/r1","hook_event_name":"UserPromptSubmit","prompt":"hi","session_id":"k","workspace_roots":["/r1","/r2"]})"},
        NormalisationCase{"cursorResponse", "cursor",
                          R"({"hook_event_name":"afterAgentResponse","conversation_id":"k","text":"done","cwd":""})",
                          R"({"conversation_id":"k","cwd":"","hook_event_name":"AgentResponse","message":"done","session_id":"k","text":"done"})"},
        NormalisationCase{"opencode", "opencode",
                          R"({"hook_event_name":"SessionStart","session_id":"o","cwd":"/p"})",
                          R"({"cwd":"/p","hook_event_name":"SessionStart","session_id":"o"})"},
        NormalisationCase{"amp", "amp", R"({"hook_event_name":"PostToolUse","session_id":"a","cwd":"/p","tool_name":"Read"})",
                          R"({"cwd":"/p","hook_event_name":"PostToolUse","session_id":"a","tool_name":"Read"})"},
        NormalisationCase{"devin", "devin",
                          R"({"hook_event_name":"PreToolUse","session_id":"d","tool_name":"exec","tool_input":{"command":"ls"}})",
                          R"({"cwd":"$CWD","hook_event_name":"PreToolUse","session_id":"d","tool_input":{"command":"ls"},"tool_name":"Bash"})"},
        NormalisationCase{"gemini", "gemini",
                          R"({"hook_event_name":"BeforeTool","session_id":"g","cwd":"/g","tool_name":"read_file","tool_input":{"absolute_path":"/g/a.txt"}})",
                          R"({"cwd":"/g","hook_event_name":"PreToolUse","session_id":"g","tool_input":{"absolute_path":"/g/a.txt","file_path":"/g/a.txt"},"tool_name":"Read"})"},
        NormalisationCase{"copilot", "copilot",
                          R"({"sessionId":"p","notification_type":"permission_prompt","message":"Allow?","cwd":"/c"})",
                          R"({"cwd":"/c","hook_event_name":"Notification","message":"Allow?","notification_type":"permission_prompt","sessionId":"p","session_id":"p"})"},
        NormalisationCase{"cursorUnknownEventDropped", "cursor", R"({"hook_event_name":"beforeReadFile","conversation_id":"k"})", nullptr},
        NormalisationCase{"geminiUnknownEventDropped", "gemini", R"({"hook_event_name":"BeforeModel","session_id":"g"})", nullptr},
        NormalisationCase{"copilotIdleNotificationDropped", "copilot", R"({"sessionId":"p","notification_type":"idle"})", nullptr},
        NormalisationCase{"claudeWithoutEventNameDropped", "claude", R"({})", nullptr},
        NormalisationCase{"copilotEventNameNotStringDropped", "copilot", R"({"hook_event_name":7,"session_id":"p"})", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The arguments are spelled out per row instead of an agent name, so that a row can repeat a flag.
struct CursorPathCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* input;
  bool applicationRunning;
};

void PrintTo(const CursorPathCase& value, std::ostream* out) { *out << value.name; }

class BridgeCursorTest : public BridgeTest, public ::testing::WithParamInterface<CursorPathCase> {};

TEST_P(BridgeCursorTest, PrintsEmptyObjectOnEveryPath) {
  const auto& param = GetParam();
  // Optional, so that a row can run with nothing listening. When present it lives until the end of
  // the test and closes each connection after reading its line.
  std::optional<ScriptedServer> server;
  if (param.applicationRunning) server.emplace(socketPath());
  const auto result = run(param.arguments, param.input);
  expectQuietExit(result, "{}\n");
}

// The rows cover each stage at which the bridge can stop: reading, parsing, normalizing,
// connecting and sending. In the invalid UTF-8 row, C3 opens a two-byte sequence but 28 is no
// continuation byte. With the flag given twice, "{}" shows that the first value was taken, since
// claude would print nothing for this event.
INSTANTIATE_TEST_SUITE_P(
    Paths, BridgeCursorTest,
    ::testing::Values(
        CursorPathCase{"emptyInput", {"--agent", "cursor"}, "", true},
        CursorPathCase{"notJson", {"--agent", "cursor"}, "hello", true},
        CursorPathCase{"array", {"--agent", "cursor"}, "[1,2]", true},
        CursorPathCase{"invalidUtf8", {"--agent", "cursor"}, "{\"hook_event_name\":\"stop\",\"x\":\"\xC3\x28\"}", true},
        CursorPathCase{"droppedEvent", {"--agent", "cursor"}, R"({"hook_event_name":"nope"})", true},
        CursorPathCase{"applicationNotRunning", {"--agent", "cursor"}, R"({"hook_event_name":"stop"})", false},
        CursorPathCase{"delivered", {"--agent", "cursor"}, R"({"hook_event_name":"stop"})", true},
        CursorPathCase{"permissionRequestNeverWaits", {"--agent", "cursor"}, R"({"hook_event_name":"PermissionRequest"})", true},
        CursorPathCase{"firstAgentCounts", {"--agent", "cursor", "--agent", "claude"}, R"({"hook_event_name":"stop"})", true}),
    [](const auto& info) { return std::string(info.param.name); });

// One server serves all rows, so the check after the loop covers them together: none may have sent
// a line. Agent names match by exact case, so "Cursor" is as unknown as "unknown" and does not
// even earn the "{}". The rows with 100000 nested brackets, at the top level and inside an object,
// would overflow the stack of a parser or destructor that recurses per level, which would show as
// a signal.
TEST_F(BridgeTest, BadInputEndsQuietlyWithNothingPrinted) {
  ScriptedServer server(socketPath());
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, ""},
      {{}, "[]"},
      {{}, "{\"a\":"},
      {{}, "\"text\""},
      {{}, "{\"hook_event_name\":\"Stop\",\"x\":\"\xFF\xFE\"}"},
      {{"--agent", "Cursor"}, R"({"hook_event_name":"Stop"})"},
      {{"--agent", "unknown"}, R"({"hook_event_name":"Stop"})"},
      {{}, std::string(100000, '[') + std::string(100000, ']')},
      {{}, "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}"},
  };
  for (const auto& [arguments, input] : cases) {
    // Cut to 60 characters so that a failure in a deeply nested row does not flood the log.
    SCOPED_TRACE(input.substr(0, 60));
    expectQuietExit(run(arguments, input), "");
  }
  EXPECT_TRUE(server.stop().empty());
}

// The flag stands last with no value after it, and the bridge falls back to its default agent
// instead of refusing the call.
TEST_F(BridgeTest, AgentMissingAfterFlagMeansClaude) {
  ScriptedServer server(socketPath());
  expectQuietExit(run({"--agent"}, R"({"hook_event_name":"Stop","cwd":"/x"})"), "");
  EXPECT_EQ(onlyRequest(server.stop()).agent, AgentKind::claude);
}

// 4 << 20 is 4194304 bytes, far more than a pipe holds by default, so the bridge must join many
// partial reads of its input and cope with a socket that takes the line in pieces. The size check
// would expose a tail lost on either side.
TEST_F(BridgeTest, HugeInputIsDeliveredWhole) {
  ScriptedServer server(socketPath());
  const std::string big(4 << 20, 'x');
  const std::string input = R"({"hook_event_name":"stop","cwd":"/x","big":")" + big + "\"}";
  expectQuietExit(run({"--agent", "cursor"}, input), "{}\n");
  const auto request = onlyRequest(server.stop());
  EXPECT_EQ(json::parse(request.payload)["big"].get_ref<const std::string&>().size(), big.size());
}

// Two signs of a foreign host are tried: a cursor_version key in the payload, then
// DEVIN_PROJECT_DIR in the environment. The second run passes no arguments, so it also shows that
// the check applies when claude is merely the default. The output is "{}" although the agent is
// claude, which otherwise gets nothing printed.
TEST_F(BridgeTest, ClaudeHookRunByCursorOrDevinPrintsEmptyObjectAndSendsNothing) {
  ScriptedServer server(socketPath());
  expectQuietExit(run({"--agent", "claude"},
                      R"({"hook_event_name":"Stop","session_id":"s","cursor_version":"1.7"})"),
                  "{}\n");
  expectQuietExit(run({}, R"({"hook_event_name":"Stop","session_id":"s"})",
                      {{"DEVIN_PROJECT_DIR", "/devin/project"}}),
                  "{}\n");
  EXPECT_TRUE(server.stop().empty());
}

// Counterpart of the test above: the same variable does not silence the bridge when the agent is
// devin. It supplies the folder absent from the payload and also travels in the request's context.
TEST_F(BridgeTest, DevinHookInTheSameEnvironmentIsDelivered) {
  ScriptedServer server(socketPath());
  expectQuietExit(run({"--agent", "devin"}, R"({"hook_event_name":"Stop","session_id":"s"})",
                      {{"DEVIN_PROJECT_DIR", "/devin/project"}}),
                  "");
  const auto request = onlyRequest(server.stop());
  EXPECT_EQ(request.payload, R"({"cwd":"/devin/project","hook_event_name":"Stop","session_id":"s"})");
  // Leaves the test if no environment was sent, before the next line dereferences it.
  ASSERT_TRUE(request.context.environment.has_value());
  EXPECT_EQ(request.context.environment->at("DEVIN_PROJECT_DIR"), "/devin/project");
}

// The line is given without its newline, which the test adds. An empty line therefore means that a
// bare newline is expected, not empty output.
struct StatusLineCase {
  const char* name;
  const char* input;
  const char* line;
};

void PrintTo(const StatusLineCase& value, std::ostream* out) { *out << value.name; }

class BridgeStatusLineTest : public BridgeTest,
                             public ::testing::WithParamInterface<StatusLineCase> {};

// The same input runs three times: with the application listening, without it, and without it as
// Cursor. The printed line must not depend on delivery, so all three expect the same output.
TEST_P(BridgeStatusLineTest, PrintsTheLineAndDeliversStatusLineEvent) {
  const auto& param = GetParam();
  {
    // The enclosing block ends the server's life, so the two runs after it find no application.
    ScriptedServer server(socketPath());
    expectQuietExit(run({"--statusline"}, param.input), std::string(param.line) + "\n");
    const auto request = onlyRequest(server.stop());
    json expected = json::parse(param.input);
    // Overwrites a name already in the input: the row whose event name is "x" must still be
    // delivered as StatusLine.
    expected["hook_event_name"] = "StatusLine";
    if (!expected.contains("cwd")) expected["cwd"] = dir_.path();
    EXPECT_EQ(request.payload, expected.dump());
    EXPECT_FALSE(request.expectsReply);
  }
  // Printed the same when the application is not running.
  expectQuietExit(run({"--statusline"}, param.input), std::string(param.line) + "\n");
  // Cursor gets the status line and no "{}" after it.
  expectQuietExit(run({"--agent", "cursor", "--statusline"}, param.input),
                  std::string(param.line) + "\n");
}

// Percentages round to the nearest whole number with halves going up: 42.5 gives 43, 42.4 gives 42
// and 0.5 gives 1. A part of the wrong type is left out, not converted, so the string "42" prints
// no percentage and a model that is plain text prints no name. The separator, a middle dot written
// as the bytes C2 B7, appears only between two parts.
INSTANTIATE_TEST_SUITE_P(
    Lines, BridgeStatusLineTest,
    ::testing::Values(
        StatusLineCase{"roundsHalfUp", R"({"model":{"display_name":"Opus"},"context_window":{"used_percentage":42.5}})", "Opus \xC2\xB7 ctx 43%"},
        StatusLineCase{"roundsDown", R"({"model":{"display_name":"Opus"},"context_window":{"used_percentage":42.4}})", "Opus \xC2\xB7 ctx 42%"},
        StatusLineCase{"integerPercentage", R"({"context_window":{"used_percentage":7}})", "ctx 7%"},
        StatusLineCase{"noParts", R"({"session_id":"s"})", ""},
        StatusLineCase{"stringPercentageLeftOut", R"({"model":{"display_name":"Sonnet"},"context_window":{"used_percentage":"42"}})", "Sonnet"},
        StatusLineCase{"modelNotObject", R"({"model":"Opus","context_window":{"used_percentage":0.5},"hook_event_name":"x"})", "ctx 1%"}),
    [](const auto& info) { return std::string(info.param.name); });

// reply holds raw socket bytes, including the newline that ends an answer, while printed is the
// text after JSON decoding.
struct ReplyCase {
  const char* name;
  ScriptedServer::Mode mode;
  std::string reply;   // what the application writes back
  std::string printed;  // what the bridge must print
};

void PrintTo(const ReplyCase& value, std::ostream* out) { *out << value.name; }

class BridgePermissionTest : public BridgeTest, public ::testing::WithParamInterface<ReplyCase> {};

// Unlike other events, a permission request keeps the bridge waiting for an answer. Its text must
// be printed with nothing added, not even a newline, as the exact comparison in expectQuietExit
// checks.
TEST_P(BridgePermissionTest, WaitsAndPrintsTheReplyExactly) {
  const auto& param = GetParam();
  ScriptedServer server(socketPath(), param.mode, param.reply);
  const auto result = run({"--agent", "claude"},
                          R"({"hook_event_name":"PermissionRequest","session_id":"s","tool_name":"Bash"})");
  expectQuietExit(result, param.printed);
  const auto request = onlyRequest(server.stop());
  EXPECT_TRUE(request.expectsReply);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, BridgePermissionTest,
    ::testing::Values(
        ReplyCase{"replyText", ScriptedServer::Mode::reply,
                  R"({"id":"other","stdout":"{\"hookSpecificOutput\":{\"decision\":{\"behavior\":\"allow\"}}}"})" "\n",
                  R"({"hookSpecificOutput":{"decision":{"behavior":"allow"}}})"},
        ReplyCase{"textWithNewlinesAndUnicode", ScriptedServer::Mode::reply,
                  R"({"id":"x","stdout":"a\nb\u00e9\n"})" "\n", "a\nb\xC3\xA9\n"},
        ReplyCase{"replyWithoutNewlineBeforeClose", ScriptedServer::Mode::reply,
                  R"({"id":"x","stdout":"ok"})", "ok"},
        ReplyCase{"answerWithoutStdout", ScriptedServer::Mode::reply, R"({"id":"x"})" "\n", ""},
        ReplyCase{"answerThatNeverDecodes", ScriptedServer::Mode::reply, "{\"stdout\":\"x\"}\n", ""},
        ReplyCase{"garbageAnswer", ScriptedServer::Mode::reply, "\x01\x02 not json\n", ""},
        ReplyCase{"closedWithoutAnswer", ScriptedServer::Mode::closeAfterLine, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, PermissionRequestOfAgentsThatAreOnlyWatchedDoesNotWait) {
  // The server holds every connection open: a bridge that waited would never exit.
  for (const char* agent : {"copilot", "amp", "gemini"}) {
    SCOPED_TRACE(agent);
    // Created anew in each round, so that onlyRequest() sees the line of one agent alone. If the
    // bridge did wait, runProgram would kill it after 90 seconds and the timeout would fail the
    // test.
    ScriptedServer server(socketPath(), ScriptedServer::Mode::holdOpen);
    const char* input = std::string(agent) == "gemini"
                            ? R"({"hook_event_name":"Notification","session_id":"s"})"
                            : R"({"hook_event_name":"PermissionRequest","session_id":"s"})";
    const auto result = run({"--agent", agent}, input);
    expectQuietExit(result, "");
    EXPECT_FALSE(onlyRequest(server.stop()).expectsReply);
  }
}

// These agents do wait for a permission request, and "yes" is printed without a newline.
TEST_F(BridgeTest, WaitingAgentsExpectReplyOnlyForPermissionRequests) {
  for (const char* agent : {"codex", "opencode", "devin"}) {
    SCOPED_TRACE(agent);
    ScriptedServer server(socketPath(), ScriptedServer::Mode::reply, R"({"id":"x","stdout":"yes"})" "\n");
    expectQuietExit(run({"--agent", agent}, R"({"hook_event_name":"PermissionRequest","session_id":"s"})"), "yes");
    EXPECT_TRUE(onlyRequest(server.stop()).expectsReply);
  }
  // The counterpart: this server never answers, so a bridge that waited on a tool event would run
  // into the timeout.
  ScriptedServer server(socketPath(), ScriptedServer::Mode::holdOpen);
  expectQuietExit(run({"--agent", "codex"}, R"({"hook_event_name":"PreToolUse","session_id":"s"})"), "");
  EXPECT_FALSE(onlyRequest(server.stop()).expectsReply);
}

// An application holding all the connections it can closes a new one unread: the bridge
// then ends at once as when the application is not running, however much it had to write.
TEST_F(BridgeTest, TurnedAwayUnreadItEndsQuietly) {
  // The small request may be written in full before the close is noticed; the one with 4 MiB of
  // padding is cut off midway. Writing to a closed socket raises SIGPIPE by default, so the signal
  // check in expectQuietExit matters most here.
  for (const size_t padding : {size_t(0), size_t(4 << 20)}) {
    SCOPED_TRACE(padding);
    ScriptedServer server(socketPath(), ScriptedServer::Mode::turnAway);
    const json input = {{"hook_event_name", "PermissionRequest"},
                        {"session_id", "s"},
                        {"tool_name", "Bash"},
                        {"tool_input", {{"command", std::string(padding, 'x')}}}};
    expectQuietExit(run({"--agent", "claude"}, input.dump()), "");
    // A server that turns connections away records no line, so this confirms that the mode was in
    // effect.
    EXPECT_TRUE(server.stop().empty());
  }
}

const json kToolEventForBurst = {
    {"hook_event_name", "PreToolUse"}, {"session_id", "s"}, {"tool_name", "Bash"}};
const json kPermissionEvent = {
    {"hook_event_name", "PermissionRequest"}, {"session_id", "s"}, {"tool_name", "Bash"}};

// The input is a json value rather than a literal, so that withSize() can pad it to megabytes.
// printed is the exact output, newline included.
struct StalledCase {
  const char* name;
  bool queueFull;  // else the connection waits in the queue, and the line is never read
  std::vector<std::string> arguments;
  json input;
  const char* printed;
};

void PrintTo(const StalledCase& value, std::ostream* out) { *out << value.name; }

class BridgeStalledApplicationTest : public BridgeTest,
                                     public ::testing::WithParamInterface<StalledCase> {};

// An application that is stopped or hung never accepts: the bridge ends all the same, the
// status line printed, and a permission request with nothing printed, so that the agent asks
// in its own terminal. It waits about a second for a full queue and two for a line never
// read; the bound is for a machine so loaded that the bridge itself starts slowly.
TEST_P(BridgeStalledApplicationTest, EndsWithoutWaitingForIt) {
  const auto& param = GetParam();
  StalledListener application(socketPath());
  ASSERT_TRUE(application.listening());
  // When the queue is left unfilled, the kernel completes the connection although nobody accepts
  // it, and the bridge gets as far as writing. Those rows need an input larger than the socket
  // buffer, or the write would simply succeed.
  if (param.queueFull) {
    ASSERT_TRUE(application.fillQueue());
  }
  const auto started = std::chrono::steady_clock::now();
  expectQuietExit(run(param.arguments, param.input.dump()), param.printed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

// A burst of hooks fills the application's queue of connections faster than it takes them in:
// a bridge that finds the queue full tries again, and is let in once the application has made
// room, well within its wait.
TEST_F(BridgeTest, AFullQueueThatMakesRoomSoonStillTakesTheEvent) {
  for (const bool permission : {false, true}) {
    SCOPED_TRACE(permission ? "permission" : "tool event");
    StalledListener application(socketPath());
    ASSERT_TRUE(application.listening());
    ASSERT_TRUE(application.fillQueue());
    // Written by the thread below and read only after join(), so it needs no lock.
    std::vector<std::string> lines;
    // Between here and join() use EXPECT checks only: an early return would destroy a std::thread
    // that is still joinable, which terminates the whole test program.
    std::thread busy([&] {
      // Long enough for the bridge to start and meet the full queue, yet within the second or so
      // for which it keeps trying.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      // Returns as soon as one line has come; the 20 seconds are only a limit for a slow machine.
      lines = application.resume(1, 20000);
    });
    // The application reads the permission request and closes it unanswered: nothing printed.
    const json& event = permission ? kPermissionEvent : kToolEventForBurst;
    expectQuietExit(run({"--agent", "claude"}, event.dump()), "");
    busy.join();
    const auto request = onlyRequest(lines);
    EXPECT_EQ(request.expectsReply, permission);
  }
}

// Takes the event by value, so the shared constants stay small, and replaces any tool_input it
// had. With 4 << 20 bytes the line grows beyond 4 MiB.
json withSize(json event, size_t bytes) {
  event["tool_input"] = {{"content", std::string(bytes, 'x')}};
  return event;
}

const json kToolEvent = {
    {"hook_event_name", "PostToolUse"}, {"session_id", "s"}, {"tool_name", "Write"}};
const json kPermission = {
    {"hook_event_name", "PermissionRequest"}, {"session_id", "s"}, {"tool_name", "Write"}};
// Holds no event name, because --statusline supplies it; on its own it yields the line "Opus".
const json kStatus = {{"session_id", "s"}, {"model", {{"display_name", "Opus"}}}};

// Four rows meet a full queue and never get a connection; three are connected but send a line that
// nobody reads. The output must be the same in both situations: nothing for claude, the line for
// the status line. Cursor's "{}" is tested with the full queue.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeStalledApplicationTest,
    ::testing::Values(
        StalledCase{"toolEventQueueFull", true, {"--agent", "claude"}, kToolEvent, ""},
        StalledCase{"cursorQueueFull",
                    true,
                    {"--agent", "cursor"},
                    {{"hook_event_name", "stop"}, {"conversation_id", "c"}},
                    "{}\n"},
        StalledCase{"statusLineQueueFull", true, {"--statusline"}, kStatus, "Opus\n"},
        StalledCase{"permissionQueueFull", true, {"--agent", "claude"}, kPermission, ""},
        StalledCase{"largeToolEventNeverRead",
                    false,
                    {"--agent", "claude"},
                    withSize(kToolEvent, 4 << 20),
                    ""},
        StalledCase{"largeStatusLineNeverRead",
                    false,
                    {"--statusline"},
                    withSize(kStatus, 4 << 20),
                    "Opus\n"},
        StalledCase{"largePermissionNeverRead",
                    false,
                    {"--agent", "claude"},
                    withSize(kPermission, 4 << 20),
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// On Linux the address has room for 107 bytes and the terminating zero, so the server itself can
// listen on both paths. The limit tested is therefore the bridge's own: at 104 bytes it must act
// as if the application were not running.
TEST_F(BridgeTest, SocketPathOf103BytesConnectsAnd104DoesNot) {
  // Support folders whose socket path is exactly 103 and 104 bytes long.
  const std::string suffix = "/zizodu.sock";
  for (const size_t length : {size_t(103), size_t(104)}) {
    SCOPED_TRACE(length);
    // The suffix has 12 bytes and the joining slash 1, so a temporary folder of 20 bytes needs 70
    // characters of padding to reach 103. The subtraction is unsigned: a temporary folder longer
    // than 90 bytes would wrap around to a huge number.
    const size_t padding = length - dir_.path().size() - suffix.size() - 1;
    const std::string support = dir_.path() + "/" + std::string(padding, 'p');
    const std::string socket = support + suffix;
    ASSERT_EQ(socket.size(), length);
    // The support folder has to exist before the server can bind a socket inside it.
    dir_.write(std::string(padding, 'p') + "/.keep", "");
    ScriptedServer server(socket);
    ASSERT_TRUE(server.listening());
    EnvironmentMap environment = bridgeEnvironment(support);
    const auto result = runProgram({bridgePath(), "--agent", "cursor"}, environment,
                                   R"({"hook_event_name":"stop","cwd":"/"})", dir_.path());
    expectQuietExit(result, "{}\n");
    // The output is "{}" for both lengths, so only the count of received lines tells them apart.
    EXPECT_EQ(server.stop().size(), length == 103 ? 1u : 0u);
  }
}

}  // namespace
