// The process context as the real bridge gathers it when a hook starts it through shell
// wrappers, from the test process standing in for the agent.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BridgeHarness.h"
#include "Shared/ZizoduProtocol.h"
#include "Harness/TempDir.h"

using nlohmann::json;

namespace {

constexpr char kEvent[] = R"({"hook_event_name":"Stop","session_id":"s","cwd":"/w"})";

// The kernel's exe link names the file after symbolic links are resolved, so comparing with the
// literal /bin/sleep would fail where that is a link.
std::string executableOf(pid_t pid) {
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe").string();
}

// A process that lives until the test ends, standing in for a tmux server.
class LiveProcess {
 public:
  LiveProcess() {
    // Writable arrays, because argv takes non-const pointers. Sixty seconds bounds the child's
    // life if the destructor never runs.
    char arg0[] = "/bin/sleep", arg1[] = "60";
    char* argv[] = {arg0, arg1, nullptr};
    char* envp[] = {nullptr};
    posix_spawn(&pid_, "/bin/sleep", nullptr, nullptr, argv, envp);
  }
  ~LiveProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

class ProcessContextTest : public ::testing::Test {
 protected:
  // The "context" object of the one request received, as sent on the wire.
  json runUnder(const std::vector<std::string>& wrapper, const EnvironmentMap& extra) {
    ScriptedServer server(dir_.file("zizodu.sock"));
    EnvironmentMap environment = bridgeEnvironment(dir_.path());
    // Assigned last, so a variable of the test replaces one of the same name from the base
    // environment.
    for (const auto& [name, value] : extra) environment[name] = value;
    std::vector<std::string> argv = wrapper;
    argv.push_back(bridgePath());  // "$0" of the wrapper's command
    const auto result = runProgram(argv, environment, kEvent);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    const auto lines = server.stop();
    // Calling front() on an empty list would be undefined. ASSERT macros need a void function, so
    // the failure is recorded and an empty object returned.
    if (lines.size() != 1) {
      ADD_FAILURE() << "expected one request, got " << lines.size();
      return json::object();
    }
    return json::parse(lines.front())["context"];
  }

  TempDir dir_;
};

TEST_F(ProcessContextTest, ShellWrappersAreSkippedAndVariablesCopied) {
  LiveProcess tmuxServer;
  const EnvironmentMap variables = {
      {"TERM_PROGRAM", "WezTerm"},
      {"TMUX", "/tmp/tmux-0/default," + std::to_string(tmuxServer.pid()) + ",3"},
      {"TMUX_PANE", "%7"},
      {"ITERM_SESSION_ID", "w0t0p0:ABC"},
      {"HERDR_PANE_ID", "h1"},
      {"HERDER_SESSION_ID", "h2"},
      {"CURSOR_PROJECT_DIR", ""},
      {"GHOSTTY_RESOURCES_DIR", "/usr/share/ghostty"},
      {"CLAUDE_CODE_HOST_SESSION_ID", "host-1"},
      {"CLAUDE_CODE_ENTRYPOINT", "cli"},
      {"UNLISTED_VARIABLE", "x"},
  };
  // The commands run the bridge and then something else, so the shells cannot exec it.
  const std::vector<std::vector<std::string>> wrappers = {
      {"/bin/sh", "-c", "\"$0\"; true"},
      {"/bin/bash", "-c", "/bin/sh -c '\"$0\"; true' \"$0\"; true"},
  };
  for (const auto& wrapper : wrappers) {
    SCOPED_TRACE(wrapper[2]);
    const json context = runUnder(wrapper, variables);
    EXPECT_EQ(context.value("agentPID", 0), getpid());
    EXPECT_EQ(context.value("termProgram", ""), "WezTerm");
    EXPECT_EQ(context.value("tmuxPane", ""), "%7");
    EXPECT_EQ(context.value("ghosttyResourcesDir", ""), "/usr/share/ghostty");
    EXPECT_EQ(context.value("hostSessionID", ""), "host-1");
    EXPECT_EQ(context.value("entrypoint", ""), "cli");
    EXPECT_EQ(context.value("tmuxBinary", ""), executableOf(tmuxServer.pid()));
    // TERM_PROGRAM and GHOSTTY_RESOURCES_DIR travel in fields of their own and are not repeated
    // here, while TMUX_PANE appears in both places. The empty CURSOR_PROJECT_DIR is kept.
    EXPECT_EQ(context["environment"],
              json({{"TMUX", variables.at("TMUX")},
                    {"TMUX_PANE", "%7"},
                    {"ITERM_SESSION_ID", "w0t0p0:ABC"},
                    {"HERDR_PANE_ID", "h1"},
                    {"HERDER_SESSION_ID", "h2"},
                    {"CURSOR_PROJECT_DIR", ""}}));
    EXPECT_FALSE(context.contains("terminalBundleID"));
  }
}

TEST_F(ProcessContextTest, AbsentFieldsAreLeftOutRatherThanNull) {
  // Without a comma there is no pid to look up, so tmuxBinary must be missing although TMUX itself
  // is still copied.
  const json context = runUnder({"/bin/bash", "-c", "\"$0\"; true"}, {{"TMUX", "no-commas"}});
  EXPECT_EQ(context.value("agentPID", 0), getpid());
  EXPECT_EQ(context["environment"], json({{"TMUX", "no-commas"}}));
  for (const auto& [key, value] : context.items()) {
    EXPECT_FALSE(value.is_null()) << key;
    // tty is allowed but not required, since the test may run with or without a controlling
    // terminal.
    EXPECT_TRUE(key == "agentPID" || key == "environment" || key == "tty") << key;
  }

  const json bare = runUnder({"/bin/sh", "-c", "\"$0\"; true"}, {});
  EXPECT_FALSE(bare.contains("environment"));
  EXPECT_FALSE(bare.contains("tmuxBinary"));
  EXPECT_FALSE(bare.contains("termProgram"));
}

TEST_F(ProcessContextTest, TerminalComesFromTheControllingTerminal) {
  // The bridge reads its event from this file and writes to /dev/null, so neither its input nor
  // its output leads to the terminal.
  const std::string input = dir_.write("event.json", kEvent);
  ScriptedServer server(dir_.file("zizodu.sock"));
  // Everything the child needs is made before forking: the server thread runs meanwhile.
  const std::string command = "\"$0\" < " + input + " > /dev/null; true";
  const std::string bridge = bridgePath();
  std::vector<std::string> entries;
  for (const auto& [key, value] : bridgeEnvironment(dir_.path())) entries.push_back(key + "=" + value);
  std::vector<char*> envp;
  // These pointers refer into entries, so that list has to be complete first; growing it later
  // could move the strings.
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* argv[] = {"/bin/bash", "-c", command.c_str(), bridge.c_str(), nullptr};
  int master = -1;
  char name[256] = {};
  // forkpty starts the child in a new session with the pty as its controlling terminal and writes
  // the device path to name, the value expected as tty below.
  const pid_t child = forkpty(&master, name, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    execve("/bin/bash", const_cast<char**>(argv), envp.data());
    // Reached only if execve fails. _exit skips the exit handlers and unflushed buffers inherited
    // from the test process.
    _exit(127);
  }
  // The pty must be drained for the child to finish.
  char buffer[4096];
  // On Linux the read fails once the last holder of the terminal side has closed it, so an error
  // here is the normal end.
  while (read(master, buffer, sizeof buffer) > 0) {
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  const auto lines = server.stop();
  ASSERT_EQ(lines.size(), 1u);
  const json context = json::parse(lines.front())["context"];
  EXPECT_EQ(context.value("tty", ""), name);
  // The trailing true decides the shell's status, so this catches a failed start, 127, and not a
  // failure of the bridge.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The bash under the pty is a wrapper; the test process is the agent.
  EXPECT_EQ(context.value("agentPID", 0), getpid());
}

TEST_F(ProcessContextTest, HostApplicationBundleIsRecognised) {
  // A shell that lives in an application bundle plays the terminal application.
  const std::string executable = dir_.file("Term.app/Contents/MacOS/bash");
  std::filesystem::create_directories(dir_.file("Term.app/Contents/MacOS"));
  // A copy, because the kernel's exe link would lead through a symbolic link back to /bin/bash,
  // outside the bundle.
  std::filesystem::copy_file("/bin/bash", executable);
  dir_.write("Term.app/Contents/Info.plist",
             R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleName</key><string>Term</string>
  <key>CFBundleIdentifier</key><string>org.example.term</string>
</dict></plist>)");
  // The copied shell counts twice: its folder supplies the bundle identifier, while its name,
  // bash, keeps it from being the agent.
  const json context = runUnder({executable, "-c", "\"$0\"; true"}, {});
  EXPECT_EQ(context.value("terminalBundleID", ""), "org.example.term");
  EXPECT_EQ(context.value("agentPID", 0), getpid());
}

}  // namespace
