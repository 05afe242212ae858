/*
 * These tests check the JavaScript plug-ins generated for Amp and OpenCode, first as text and then
 * by running them under node. A run writes the plug-in next to a driver script that plays the
 * agent, and a fake bridge in shell that stores its input and prints a fixed reply. The driver
 * calls the plug-in's hooks, the plug-in starts the bridge for the events it reports, and the test
 * compares the stored events and the driver's output with what is expected.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "Agents/Hooks/AgentPlugins.h"
#include "Agents/Usage/ClaudeUsageProbe.h"
#include "Harness/TempDir.h"

namespace {

using nlohmann::json;

TEST(AgentPlugins, SourceOnlyForAmpAndOpenCode) {
  for (AgentKind kind : kAllAgentKinds) {
    const bool plugin = kind == AgentKind::amp || kind == AgentKind::opencode;
    // The other agents get no value, so the result must be tested before it is unwrapped, as the
    // lines below do for the two that have one.
    EXPECT_EQ(AgentPlugins::source(kind, "/b").has_value(), plugin) << rawValue(kind);
  }
  const QString amp = *AgentPlugins::source(AgentKind::amp, "/s/bin/tamberlyn-bridge");
  // The text is pinned from its first character: the notice that edits are replaced comes first,
  // and the bridge's path is built in as a string constant.
  EXPECT_TRUE(amp.startsWith(
      "// Tamberlyn: shows this agent's sessions in your screen's notch. Managed by Tamberlyn "
      "(tamberlyn-bridge); edits are replaced.\nimport { spawn } from \"node:child_process\";\n\n"
      "const ZIZODU = \"/s/bin/tamberlyn-bridge\";\n"));
  // The same path gives the same text each time.
  EXPECT_EQ(amp, *AgentPlugins::source(AgentKind::amp, "/s/bin/tamberlyn-bridge"));
  EXPECT_TRUE(AgentPlugins::source(AgentKind::opencode, "/b")->contains("export const Tamberlyn ="));
}

// A quote, a backslash and a newline are escaped, so a path holding them cannot end the string
// early. JSON would also permit an escaped slash, but paths stay readable without it.
TEST(AgentPlugins, JsStringEscapesAsJsonButLeavesSlashes) {
  EXPECT_EQ(AgentPlugins::jsString("/a/b"), "\"/a/b\"");
  EXPECT_EQ(AgentPlugins::jsString("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
}

// Runs a plug-in under node with a fake bridge that logs each event it receives and prints
// `reply`; gives the node program's output and the logged events.
class PluginRun : public ::testing::Test {
 protected:
  // Skipping in SetUp keeps the test body from running on a machine without node.
  void SetUp() override {
    if (!QFileInfo("/usr/bin/node").isExecutable()) GTEST_SKIP() << "node is not installed";
  }
  std::pair<QString, std::vector<json>> run(AgentKind kind, const std::string& driver,
                                            const std::string& reply = "") {
    // One file per run of the bridge: runs overlap, and their writes would interleave.
    const std::string events = dir_.file("events");
    // The redirection in the bridge script creates a file but not its folder, and the listing
    // below needs the folder even when no event came.
    std::filesystem::create_directories(events);
    // The file is named after the shell's process id, so overlapping runs write apart. The reply
    // stands between single quotes and must not contain one; printf with %s prints it without
    // reading escapes or percent signs in it.
    const std::string bridge = dir_.write(
        "bin/tamberlyn-zizodu",
        "#!/bin/sh\ncat > '" + events + "/'$$\nprintf '%s' '" + reply + "'\n");
    chmod(bridge.c_str(), 0755);
    dir_.write("plugin.mjs", AgentPlugins::source(kind, QString::fromStdString(bridge))->toStdString());
    // The driver reaches the default and the named exports through `plugin`, and as a module it
    // may use await at its top level.
    const std::string main = dir_.write("main.mjs", "import * as plugin from './plugin.mjs';\n" + driver);
    const auto result = ClaudeUsageProbe::run("/usr/bin/node", {QString::fromStdString(main)}, 20);
    std::vector<json> received;
    for (const auto& entry : std::filesystem::directory_iterator(events)) {
      received.push_back(json::parse(readFile(entry.path().string())));
    }
    // The folder is listed in no particular order, so events are sorted by name to give tests
    // fixed indexes. Two events of the same name may still come in either order.
    std::sort(received.begin(), received.end(), [](const json& a, const json& b) {
      return a["hook_event_name"].get<std::string>() < b["hook_event_name"].get<std::string>();
    });
    return {result.output, received};
  }
  // The events folder is not emptied between runs, so a second run in one test would also return
  // the events of the first.
  TempDir dir_;
};

TEST_F(PluginRun, AmpReportsItsEventsAndNothingForRemoteThreads) {
  const auto [output, events] = run(AgentKind::amp, R"JS(
const handlers = {};
plugin.default({ system: { executor: { kind: "local" } }, on: (name, fn) => { handlers[name] = fn; } });
handlers["session.start"]({ thread: { id: "T1" } });
handlers["tool.call"]({ thread: {}, tool: "edit_file", input: { path: "/f", cmd: "" } });
handlers["agent.end"]({ thread: { id: "T1" }, status: "error", message: { content: [{ text: " a" }, {}, { text: "b " }] } });
let remote = 0;
plugin.default({ system: { executor: { kind: "remote" } }, on: () => { remote++; } });
console.log("remote", remote);
)JS");
  // A remote thread registers no handler, so nothing could be reported for it.
  EXPECT_EQ(output.trimmed(), "remote 0");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["hook_event_name"], "PreToolUse");
  // The tool call's thread has no id, so a fixed session name is used.
  EXPECT_EQ(events[0]["session_id"], "amp");
  EXPECT_EQ(events[0]["tool_name"], "Edit");
  // The path is kept and repeated as file_path; the empty cmd adds no further key.
  EXPECT_EQ(events[0]["tool_input"], json({{"path", "/f"}, {"cmd", ""}, {"file_path", "/f"}}));
  EXPECT_EQ(events[1]["hook_event_name"], "SessionStart");
  EXPECT_EQ(events[1]["session_id"], "T1");
  EXPECT_EQ(events[2]["hook_event_name"], "StopFailure");
  // The part without text counts as empty: " a", "" and "b " joined by spaces and then trimmed
  // give two spaces in the middle.
  EXPECT_EQ(events[2]["last_assistant_message"], "a  b");
}

TEST_F(PluginRun, OpenCodePostsTheIslandsAnswerAndSkipsChildSessions) {
  // The bridge prints this one reply for every event, so it carries both the permission decision
  // and the answers, which are keyed by question text.
  const std::string reply =
      R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedPermissions":[{}],"updatedInput":{"answers":{"Pick":"A, B","Name":"x, y"}}}}})";
  const auto [output, events] = run(AgentKind::opencode, R"JS(
const posts = [];
const client = { _client: { post: async (request) => { posts.push(request); } } };
const hooks = await plugin.Tamberlyn({ client, directory: "/proj" });
await hooks.event({ event: { type: "session.created", properties: { info: { id: "child", parentID: "p" } } } });
await hooks["tool.execute.before"]({ sessionID: "child", tool: "bash" }, { args: {} });
await hooks["tool.execute.before"]({ sessionID: "S", tool: "edit" }, { args: { filePath: "/x", oldString: "o" } });
await hooks.event({ event: { type: "permission.asked", properties: { id: "R1", sessionID: "S", permission: "bash", patterns: ["ls", "-l"], always: ["ls"], metadata: {} } } });
await hooks.event({ event: { type: "question.asked", properties: { id: "Q1", sessionID: "S", questions: [
  { question: "Pick", multiple: true, options: [{ label: "A" }] }, { question: "Name", options: [] }, { question: "Gone" }] } } });
await new Promise((resolve) => setTimeout(resolve, 1500));
console.log(JSON.stringify(posts));
)JS", reply);
  const json posts = json::parse(output.toStdString());
  ASSERT_EQ(posts.size(), 2u);
  // The two posts may finish in either order, so each is picked by its address.
  const json permission = posts[0]["url"] == "/permission/R1/reply" ? posts[0] : posts[1];
  const json question = posts[0]["url"] == "/question/Q1/reply" ? posts[0] : posts[1];
  // Allowing with updated permissions is passed on as "always".
  EXPECT_EQ(permission["body"], json({{"reply", "always"}}));
  EXPECT_EQ(permission["headers"]["Content-Type"], "application/json");
  // There is one list per question, in the order asked. "Pick" allows several choices, so "A, B"
  // is split; "Name" does not, so its comma stays; "Gone" has no answer and gets an empty list.
  EXPECT_EQ(question["body"]["answers"], json::parse(R"([["A","B"],["x, y"],[]])"));

  // Neither the creation of the child session nor its tool call adds an event.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["hook_event_name"], "PermissionRequest");
  EXPECT_EQ(events[1]["hook_event_name"], "PermissionRequest");
  // Both requests share one event name, so the sort does not tell them apart and the tool name
  // does.
  const json bash = events[0]["tool_name"] == "Bash" ? events[0] : events[1];
  EXPECT_EQ(bash["tool_input"]["command"], "ls -l");
  EXPECT_EQ(bash["permission_suggestions"], json::parse(R"([{"type":"always"}])"));
  EXPECT_EQ(events[2]["hook_event_name"], "PreToolUse");
  EXPECT_EQ(events[2]["session_id"], "S");
  EXPECT_EQ(events[2]["cwd"], "/proj");
  // The original keys stay and snake case copies are added beside them.
  EXPECT_EQ(events[2]["tool_input"],
            json({{"filePath", "/x"}, {"file_path", "/x"}, {"oldString", "o"}, {"old_string", "o"}}));
}

}  // namespace
