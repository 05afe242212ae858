/*
 * Runs the hook command lines in a real shell to show that quoting, input and exit status hold up
 * outside the installer. Commands go through /bin/sh -c and reach the bridge by the link in the
 * support folder, so refreshZizoduLink has to run before a hook can deliver anything. A fake
 * bridge logs its arguments and input, one test leaves the link out, and the last one uses the
 * real bridge named by TAMBERLYN_BRIDGE.
 */
#include <sys/stat.h>

#include "Agents/Usage/ClaudeUsageProbe.h"
#include "Agents/Hooks/HookInstaller.h"
#include "IntegrationFixture.h"

namespace {

class HookCommandTest : public IntegrationTest {
 protected:
  // Runs a command line the way the agents do: handed to sh -c, with `input` on stdin.
  static QString runHook(const QString& command, const std::string& input = "{}") {
    // Must outlive the run, as the shell opens the input file inside this folder.
    TempDir dir;
    const std::string file = dir.write("input.json", input);
    return ClaudeUsageProbe::run("/bin/sh", {"-c", command + " < '" + QString::fromStdString(file) + "'"}, 20)
        .output;
  }
};

TEST_F(HookCommandTest, SingleQuoteInTheSupportPathIsEscapedForTheOuterScript) {
  ScopedEnv support("TAMBERLYN_SUPPORT_DIR", "/tmp/it's here");
  // Inside the outer single quotes a quote is written as '\'': close, escaped quote, reopen. The
  // test "[ ! -x ... ] ||" makes a missing bridge end with status 0, where "&&" would end with 1.
  EXPECT_EQ(HookInstaller::command(AgentKind::claude),
            "/bin/sh -c '[ ! -x \"/tmp/it'\\''s here/bin/tamberlyn-bridge\" ] || exec "
            "\"/tmp/it'\\''s here/bin/tamberlyn-bridge\" --agent claude'");
  // Cursor's form prints {} when the bridge cannot be run, since the final echo is reached unless
  // exec has replaced the shell.
  EXPECT_EQ(HookInstaller::command(AgentKind::cursor),
            "/bin/sh -c '[ -x \"/tmp/it'\\''s here/bin/tamberlyn-bridge\" ] && exec "
            "\"/tmp/it'\\''s here/bin/tamberlyn-bridge\" --agent cursor || echo \"{}\"'");
  EXPECT_TRUE(HookInstaller::command(AgentKind::claude, true).endsWith("--agent claude --statusline'"));
}

TEST_F(HookCommandTest, EveryHookRunsTheBridgeThroughTheLinkWhateverThePathHolds) {
  // Characters that would end the quoting or be expanded by the shell if left bare.
  const std::string support = home_->file("sup \"$HOME `x` \\ 'q' $(y)");
  ScopedEnv supportEnv("TAMBERLYN_SUPPORT_DIR", support);
  const std::string log = home_->file("bridge.log");
  // Writes each argument followed by "|", then stdin and a line break, to the log. The "out" on
  // stdout shows that the bridge's output gets back to the caller.
  const std::string bridge = home_->write(
      "fake/tamberlyn-zizodu", "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + log + "'\ncat >> '" + log +
                                   "'\necho >> '" + log + "'\nprintf out\n");
  chmod(bridge.c_str(), 0755);
  HookInstaller::refreshZizoduLink(QString::fromStdString(bridge));
  ASSERT_TRUE(std::filesystem::is_symlink(support + "/bin/tamberlyn-bridge"));

  for (AgentKind kind : kAllAgentKinds) {
    EXPECT_EQ(runHook(HookInstaller::command(kind), "{\"e\":1}"), "out") << rawValue(kind);
  }
  EXPECT_EQ(runHook(HookInstaller::command(AgentKind::claude, true), "{}"), "out");
  const std::string expected =
      "--agent|claude|{\"e\":1}\n--agent|codex|{\"e\":1}\n--agent|cursor|{\"e\":1}\n"
      "--agent|opencode|{\"e\":1}\n--agent|amp|{\"e\":1}\n--agent|devin|{\"e\":1}\n"
      "--agent|gemini|{\"e\":1}\n--agent|copilot|{\"e\":1}\n--agent|claude|--statusline|{}\n";
  // One line per run in the order of kAllAgentKinds, with the status line run last. An argument
  // split or expanded by the shell would show as extra "|" fields.
  EXPECT_EQ(readFile(log), expected);
  EXPECT_FALSE(exists(home_->file("x")));
}

TEST_F(HookCommandTest, WithoutTheLinkHooksSucceedSilentlyAndCursorGetsEmptyObject) {
  for (AgentKind kind : kAllAgentKinds) {
    // The echo reports the hook's own exit status, which a plain look at the output would miss.
    const auto result = ClaudeUsageProbe::run(
        "/bin/sh", {"-c", HookInstaller::command(kind) + "; echo status=$?"}, 10);
    EXPECT_EQ(result.output, kind == AgentKind::cursor ? "{}\nstatus=0\n" : "status=0\n")
        << rawValue(kind);
  }
}

TEST_F(HookCommandTest, InstalledCursorHookRunsTheRealBridge) {
  const QString bridge = qEnvironmentVariable("TAMBERLYN_BRIDGE");
  ASSERT_FALSE(bridge.isEmpty());
  const std::string event = R"({"hook_event_name":"stop","conversation_id":"c1"})";
  // There is no application socket in the test's support folder, so the bridge cannot deliver.
  const QString direct = runHook("'" + bridge + "' --agent cursor", event);
  // The bridge is built with the tests: Cursor's hook always prints the empty object.
  ASSERT_EQ(direct.trimmed(), "{}");
  HookInstaller::refreshZizoduLink(bridge);
  ASSERT_FALSE(HookInstaller::install(AgentKind::cursor));
  const auto doc = readJson(HookInstaller::integration(AgentKind::cursor).file);
  // Taken from the installed file and not from command(), so the quoting must also survive being
  // written to and read from JSON.
  const QString command = QString::fromStdString(doc["hooks"]["stop"][0]["command"].get<std::string>());
  EXPECT_EQ(runHook(command, event).trimmed(), "{}");
}

}  // namespace
