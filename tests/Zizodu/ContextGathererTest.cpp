/*
 * Pins what the gatherer reports about a bridge's surroundings, given an environment map and a
 * chain of processes. The tests fill a fake process table whose records hold a parent pid, an
 * executable path and at times a terminal device number, and the gatherer climbs it through the
 * parent pids. The agent and the terminal come from the nearest match, the application bundle from
 * the farthest. Bundle identifiers are read from Info.plist files in a temporary folder.
 */
#include "Zizodu/ContextGatherer.h"

#include <gtest/gtest.h>

#include "Shared/ProcessTree.h"
#include "Harness/FakeProcFs.h"
#include "Harness/TempDir.h"

namespace {

constexpr int32_t kBridge = 500;

class ContextGathererTest : public ::testing::Test {
 protected:
  // A bundle folder on disk whose Info.plist names the identifier; returns its executable.
  std::string bundle(const std::string& name, const std::string& identifier) {
    // Only the plist has to exist on disk; the executable is no more than a path for the fake
    // table.
    dir_.write(name + "/Contents/Info.plist",
               "<plist><dict><key>CFBundleIdentifier</key><string>" + identifier +
                   "</string></dict></plist>");
    return dir_.file(name + "/Contents/MacOS/main");
  }

  ProcessContext gather(const AgentEvents::Environment& environment = {}) {
    return ContextGatherer::gather(environment, fs_, kBridge);
  }

  TempDir dir_;
  FakeProcFs fs_;
};

TEST_F(ContextGathererTest, AgentIsTheNearestAncestorThatIsNoWrapper) {
  fs_.add(kBridge, {401, "/opt/tamberlyn/bin/tamberlyn-zizodu"});
  fs_.add(401, {402, "/bin/sh"});
  fs_.add(402, {403, "/usr/bin/zsh"});
  fs_.add(403, {404, "/usr/bin/env"});
  fs_.add(404, {405, "/usr/local/bin/claude"});
  fs_.add(405, {1, "/usr/bin/fish"});
  EXPECT_EQ(gather().agentPID, 404);
}

TEST_F(ContextGathererTest, BridgeItselfIsNeverTheAgentAndUnreadableParentIs) {
  fs_.add(kBridge, {401, "/usr/local/bin/agent"});  // even when the name looks like an agent
  // An empty path matches no wrapper name, so 401 is taken and the likelier 402 is not considered.
  fs_.add(401, {402, ""});                          // path cannot be read
  fs_.add(402, {1, "/usr/local/bin/claude"});
  EXPECT_EQ(gather().agentPID, 401);
}

TEST_F(ContextGathererTest, LinkNameOfTheBridgeIsAWrapper) {
  fs_.add(kBridge, {401, "/x/tamberlyn-zizodu"});
  // Passed over by its file name, whereas the starting process is left out by its position.
  fs_.add(401, {402, "/home/u/.tamberlyn/bin/tamberlyn-bridge"});
  fs_.add(402, {1, "/usr/bin/codex"});
  EXPECT_EQ(gather().agentPID, 402);
}

TEST_F(ContextGathererTest, TerminalFromNearestProcessThatHasOne) {
  // Names are registered without /dev/, which the result adds. The values 0, -1 and the unnamed
  // 999 are passed over, then 403 gives pts/1 before 404 is considered.
  fs_.addTerminal(34816, "pts/0");
  fs_.addTerminal(34817, "pts/1");
  fs_.add(kBridge, {401, "/b/tamberlyn-zizodu", 0});
  fs_.add(401, {402, "/bin/sh", -1});  // "no device" marker
  fs_.add(402, {403, "/bin/agent", 999});  // a device without a name
  fs_.add(403, {404, "/bin/bash", 34817});
  fs_.add(404, {1, "/bin/login", 34816});
  EXPECT_EQ(gather().tty, "/dev/pts/1");

  FakeProcFs none;
  none.add(kBridge, {401, "/b/tamberlyn-zizodu"});
  none.add(401, {1, "/bin/agent"});
  EXPECT_FALSE(ContextGatherer::gather({}, none, kBridge).tty.has_value());
}

TEST_F(ContextGathererTest, OutermostBundleWins) {
  const std::string editor = bundle("Editor.app", "org.example.editor");
  const std::string nested = bundle("Editor.app/Contents/Frameworks/Helper.app", "org.example.helper");
  fs_.add(kBridge, {401, "/b/tamberlyn-zizodu"});
  fs_.add(401, {402, nested});
  fs_.add(402, {403, "/bin/zsh"});
  // The walk ends at the missing record with what it found so far.
  EXPECT_EQ(gather().terminalBundleID, "org.example.helper");

  // Fills the gap that ended the first climb. The editor at 403 is farther out than the helper at
  // 401 and replaces it; the later records leave that find alone.
  fs_.add(403, {404, editor});
  fs_.add(404, {405, dir_.file("NoPlist.app/Contents/MacOS/x")});  // contributes nothing
  fs_.add(405, {1, "/sbin/other"});
  // The nested path is cut at its first ".app/Contents/MacOS/": Helper's own folder.
  EXPECT_EQ(ProcessTree::bundlePath(nested), dir_.file("Editor.app/Contents/Frameworks/Helper.app"));
  EXPECT_EQ(gather().terminalBundleID, "org.example.editor");
}

// All five cases carry the same TERM_PROGRAM, so the program path has to tell them apart. Both
// cursor and Cursor match, but cursor-agent does not: a shared beginning is not enough.
TEST_F(ContextGathererTest, EditorsWhoseTerminalsPassForVSCodeAreKnownByTheirProgram) {
  struct Case {
    const char* editor;  // the program that runs the editor's terminals
    std::optional<std::string> identifier;
  };
  const std::vector<Case> cases = {
      {"/usr/share/cursor/cursor", "com.todesktop.230313mzl4w4u92"},
      {"/tmp/.mount_Cursor1a2b3c/Cursor", "com.todesktop.230313mzl4w4u92"},
      {"/usr/share/windsurf/windsurf", "com.exafunction.windsurf"},
      {"/usr/share/code/code", std::nullopt},
      {"/home/u/.local/bin/cursor-agent", std::nullopt},
  };
  for (const Case& c : cases) {
    FakeProcFs fs;
    fs.add(kBridge, {401, "/b/tamberlyn-zizodu"});
    fs.add(401, {402, "/usr/local/bin/node"});  // the agent
    fs.add(402, {403, "/bin/bash"});
    fs.add(403, {404, c.editor});  // its terminal's host
    fs.add(404, {1, c.editor});
    EXPECT_EQ(ContextGatherer::gather({{"TERM_PROGRAM", "vscode"}}, fs, kBridge).terminalBundleID,
              c.identifier)
        << c.editor;
  }
}

TEST_F(ContextGathererTest, WalkStopsAfterSixtyFourProcesses) {
  const std::string app = bundle("Far.app", "org.example.far");
  // The bridge and 62 shells above it, then the application as the 64th or the 65th process.
  for (const int generations : {63, 64}) {
    FakeProcFs fs;
    int32_t pid = kBridge;
    fs.add(pid, {pid + 1, "/b/tamberlyn-zizodu"});
    // pid is the last process added. With 63 the loop adds 501 to 562 and the application becomes
    // 563, the 64th process; with 64 it is 564, the 65th, and out of reach.
    for (int i = 1; i < generations; ++i, ++pid) fs.add(pid + 1, {pid + 2, "/bin/sh"});
    fs.add(pid + 1, {1, app});
    const auto context = ContextGatherer::gather({}, fs, kBridge);
    EXPECT_EQ(context.terminalBundleID.has_value(), generations == 63) << generations;
    EXPECT_EQ(context.agentPID.has_value(), generations == 63) << generations;
  }
}

TEST_F(ContextGathererTest, NoWalkForPidOneOrBelow) {
  // This record has a terminal with a name, so an empty result shows that even the starting
  // process contributes nothing.
  fs_.add(1, {0, "/sbin/init", 34816});
  fs_.addTerminal(34816, "console");
  const auto context = ContextGatherer::gather({}, fs_, 1);
  EXPECT_FALSE(context.agentPID || context.tty || context.terminalBundleID);
}

TEST_F(ContextGathererTest, TmuxBinaryFromSecondPieceOfTmux) {
  // Not an ancestor of the bridge: it is found by the pid inside TMUX.
  fs_.add(77, {1, "/usr/bin/tmux"});
  // The second non-empty piece between commas must be a pid as a whole: 77x is refused, and
  // 99999999999 does not fit into 32 bits.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/tmp/tmux-1000/default,77,0", "/usr/bin/tmux"},
      {",,/tmp/s,,77", "/usr/bin/tmux"},  // empty pieces are left out
      {"/tmp/s,77", "/usr/bin/tmux"},
      {"/tmp/tmux-1000/default", std::nullopt},
      {"/tmp/s,abc,0", std::nullopt},
      {"/tmp/s,77x,0", std::nullopt},
      {"/tmp/s,99999999999,0", std::nullopt},
      {"/tmp/s,78,0", std::nullopt},  // no such process
  };
  for (const auto& [tmux, expected] : cases) {
    EXPECT_EQ(gather({{"TMUX", tmux}}).tmuxBinary, expected) << tmux;
  }
}

TEST_F(ContextGathererTest, EnvironmentHoldsOnlyTheListedVariablesThatAreSet) {
  EXPECT_FALSE(gather({{"PATH", "/bin"}, {"TERM", "xterm"}}).environment.has_value());
  // An empty value still counts as set and is kept, while HOME is dropped. With no listed variable
  // set, as above, the whole field is absent.
  const auto context = gather({{"CMUX_SURFACE_ID", ""}, {"HERDR_BIN_PATH", "/h"}, {"HOME", "/u"}});
  ASSERT_TRUE(context.environment.has_value());
  EXPECT_EQ(*context.environment,
            (std::map<std::string, std::string>{{"CMUX_SURFACE_ID", ""}, {"HERDR_BIN_PATH", "/h"}}));
}

}  // namespace
