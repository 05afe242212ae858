/*
 * These tests cover how the folders and programs of the agents are found: a login shell prints
 * variables and program paths after a marker line, that text is parsed into a map, and the map is
 * turned into Locations for a given home folder. The parsing and mapping steps are tested on
 * literal values, and the whole probe is run with small scripts put in SHELL. A resolved result
 * becomes the current Locations, which the installed check reads together with marker paths and
 * the desktop app registry. Each test starts from the home folder of the fixture, so expected
 * paths are built from home().
 */
#include <sys/stat.h>

#include <QTest>

#include "Agents/Hooks/AgentEnvironment.h"
#include "IntegrationFixture.h"

namespace {

using AgentEnvironment::Locations;

// The mode is set after the write because these files stand in for a shell or an agent's program,
// and a program path that is not executable is passed over.
std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string file = dir.write(name, "#!/bin/sh\n" + body);
  chmod(file.c_str(), 0755);
  return file;
}

class AgentEnvironmentTest : public IntegrationTest {};

TEST_F(AgentEnvironmentTest, ProbeOutputIsReadAfterTheMarkerOnly) {
  // The value before the marker loses to the one after it. A line is split at its first equals
  // sign once leading ones are skipped, so CODEX_HOME keeps "/a=b"; spaces around a real value
  // stay, while empty and blank values are dropped. When a key comes twice, the last line wins.
  const auto values = AgentEnvironment::parseProbeOutput(
      "Welcome banner\nCODEX_HOME=/banner/value\n\n__TAMBERLYN__\n"
      "CLAUDE_CONFIG_DIR=\nCODEX_HOME=/a=b\n==XDG_CONFIG_HOME= spaced path \nGEMINI_CLI_HOME= \t\n"
      "noequals\ncli.claude=/bin/claude\ncli.claude=/usr/bin/claude\n");
  const std::map<QString, QString> expected = {{"CODEX_HOME", "/a=b"},
                                               {"XDG_CONFIG_HOME", " spaced path "},
                                               {"cli.claude", "/usr/bin/claude"}};
  EXPECT_EQ(values, expected);
  // Without the marker nothing is taken, so a start-up banner cannot pass for a result.
  EXPECT_TRUE(AgentEnvironment::parseProbeOutput("no marker\nCODEX_HOME=/x\n").empty());
}

TEST_F(AgentEnvironmentTest, ProbeValuesMoveTheFolders) {
  // A leading "~" becomes the home folder passed in, and the trailing slash of "~/conf/" is not
  // doubled. XDG_CONFIG_HOME and GEMINI_CLI_HOME name a parent to which the agent's own folder is
  // added; the other three name the agent's folder itself.
  const auto where = AgentEnvironment::locationsFromProbe(
      {{"XDG_CONFIG_HOME", "~/conf/"},
       {"GEMINI_CLI_HOME", "/g"},
       {"CODEX_HOME", "~/cx"},
       {"CLAUDE_CONFIG_DIR", "/c"},
       {"COPILOT_HOME", "/p"}},
      home());
  EXPECT_EQ(where.dirs.at(AgentKind::opencode), home() + "/conf/opencode");
  EXPECT_EQ(where.dirs.at(AgentKind::amp), home() + "/conf/amp");
  EXPECT_EQ(where.dirs.at(AgentKind::devin), home() + "/conf/devin");
  EXPECT_EQ(where.dirs.at(AgentKind::gemini), "/g/.gemini");
  EXPECT_EQ(where.dirs.at(AgentKind::codex), home() + "/cx");
  EXPECT_EQ(where.dirs.at(AgentKind::claude), "/c");
  EXPECT_EQ(where.dirs.at(AgentKind::copilot), "/p");
  // No value was given for this agent, so it keeps its standard folder.
  EXPECT_EQ(where.dirs.at(AgentKind::cursor), home() + "/.cursor");

  const auto defaults = AgentEnvironment::locationsFromProbe({}, home());
  EXPECT_EQ(defaults.dirs, Locations::standard(home()).dirs);
  EXPECT_EQ(defaults.dirs.at(AgentKind::amp), home() + "/.config/amp");
}

TEST_F(AgentEnvironmentTest, ProgramPathMustBeExecutableElseFallbackList) {
  script(*home_, ".local/bin/claude", "exit 0\n");
  // Written without the executable bit, so the probed path is refused and the copy in .local/bin
  // is used instead.
  write("notexec/claude", "x");
  auto where = AgentEnvironment::locationsFromProbe(
      {{"cli.claude", QString::fromStdString(path("notexec/claude"))}, {"cli.codex", "codex"}},
      home());
  EXPECT_EQ(where.clis.at(AgentKind::claude), home() + "/.local/bin/claude");
  // An agent whose program is not found has no entry at all, rather than an empty path.
  EXPECT_EQ(where.clis.count(AgentKind::devin), 0u);
  const std::string devin = script(*home_, "elsewhere/devin", "exit 0\n");
  where = AgentEnvironment::locationsFromProbe({{"cli.devin", QString::fromStdString(devin)}},
                                               home());
  EXPECT_EQ(where.clis.at(AgentKind::devin), QString::fromStdString(devin));
}

TEST_F(AgentEnvironmentTest, LoginShellProbeFallsBackToTheNonInteractiveRun) {
  // The interactive run prints a banner and no marker; the login run sets variables and finds
  // the agents' programs on the PATH its start-up files build.
  TempDir tools;
  const std::string gemini = script(tools, "bin/gemini", "exit 0\n");
  // The first argument holds the shell's flags and the second the probe's script. With -ilc the
  // shell exits without running that script, so no marker appears; any other flags reach the last
  // line, which runs it. The tilde in XDG_CONFIG_HOME is quoted, so it arrives unexpanded and the
  // mapping has to expand it.
  const std::string shell = script(tools, "fakeshell",
                                   "if [ \"$1\" = -ilc ]; then echo 'interactive banner'; exit 0; fi\n"
                                   "echo 'login banner'\n"
                                   "export PATH=" + tools.file("bin") + ":$PATH\n"
                                   "export CODEX_HOME=\"$HOME/codexhome\" XDG_CONFIG_HOME='~/xdg'\n"
                                   "exec /bin/sh -c \"$2\"\n");
  ScopedEnv shellEnv("SHELL", shell);
  EXPECT_EQ(AgentEnvironment::loginShell(), QString::fromStdString(shell));
  const Locations where = AgentEnvironment::probe(home());
  EXPECT_EQ(where.dirs.at(AgentKind::codex), home() + "/codexhome");
  EXPECT_EQ(where.dirs.at(AgentKind::opencode), home() + "/xdg/opencode");
  EXPECT_EQ(where.clis.at(AgentKind::gemini), QString::fromStdString(gemini));
}

TEST_F(AgentEnvironmentTest, BrokenShellLeavesTheDefaults) {
  ScopedEnv shellEnv("SHELL", "/nonexistent/shell");
  // A shell that cannot be started gives the standard folders, not an empty set.
  EXPECT_EQ(AgentEnvironment::probe(home()).dirs, Locations::standard(home()).dirs);
}

TEST_F(AgentEnvironmentTest, ResolvePublishesOnTheMainThreadThenCallsBack) {
  TempDir tools;
  // This shell ignores its flags, so the first run already prints the marker.
  const std::string shell = script(tools, "fakeshell",
                                   "export CLAUDE_CONFIG_DIR=/resolved/claude\n"
                                   "exec /bin/sh -c \"$2\"\n");
  ScopedEnv shellEnv("SHELL", shell);
  bool called = false;
  AgentEnvironment::resolve([&] {
    called = true;
    // The new locations must be current before the callback runs, since callers read them from
    // there.
    EXPECT_EQ(AgentEnvironment::current().dirs.at(AgentKind::claude), "/resolved/claude");
  });
  // Waiting here runs the event loop, through which the result comes back.
  EXPECT_TRUE(QTest::qWaitFor([&] { return called; }, 20000));
}

TEST_F(AgentEnvironmentTest, InstalledByProgramDesktopAppOrMarkerPath) {
  // With an empty home no agent counts as installed, so each later success comes from the one
  // thing added just before it.
  for (AgentKind kind : kAllAgentKinds) EXPECT_FALSE(AgentEnvironment::isInstalled(kind));

  std::filesystem::create_directories(path(".codex/sessions"));
  EXPECT_TRUE(AgentEnvironment::isInstalled(AgentKind::codex));

  // Claude's marker in the home folder counts even when its folder moved.
  auto moved = Locations::standard(home());
  moved.dirs[AgentKind::claude] = home() + "/elsewhere";
  AgentEnvironment::setCurrent(moved);
  write(".claude.json", "{}");
  EXPECT_TRUE(AgentEnvironment::isInstalled(AgentKind::claude));

  apps_.installed << "ai.opencode.desktop.beta";
  EXPECT_TRUE(AgentEnvironment::isInstalled(AgentKind::opencode));

  // An entry in clis is enough by itself: no file is created at this path.
  moved.clis[AgentKind::copilot] = "/some/copilot";
  AgentEnvironment::setCurrent(moved);
  EXPECT_TRUE(AgentEnvironment::isInstalled(AgentKind::copilot));
  EXPECT_TRUE(AgentEnvironment::desktopApps(AgentKind::gemini).isEmpty());
}

TEST_F(AgentEnvironmentTest, XdgRegistryFindsDesktopFiles) {
  TempDir data;
  // Neither the data home nor the first of the two data folders is created, so the search has to
  // pass over both to reach the entry in "b".
  ScopedEnv dataHome("XDG_DATA_HOME", data.file("home"));
  ScopedEnv dataDirs("XDG_DATA_DIRS", data.file("a") + ":" + data.file("b"));
  data.write("b/applications/com.openai.codex.desktop", "[Desktop Entry]\n");
  XdgAppRegistry registry;
  EXPECT_TRUE(registry.isInstalled("com.openai.codex"));
  EXPECT_FALSE(registry.isInstalled("com.anthropic.claudefordesktop"));
  EXPECT_FALSE(registry.isInstalled("../b/applications/com.openai.codex"));
  // The entry holds nothing but its group header: being found as installed does not mean it can be
  // activated.
  EXPECT_FALSE(registry.activate("com.openai.codex"));
}

}  // namespace
