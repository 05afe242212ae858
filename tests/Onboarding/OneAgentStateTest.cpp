// Claude Code read the same way by the guide's Agents and Limits steps and by the settings'
// Agents page, with its files and its program as a user's machine has them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Agents/Hooks/AgentInstaller.h"
#include "Agents/Hooks/IntegrationFixture.h"
#include "Agents/Usage/UsageTracker.h"
#include "GuideFixture.h"
#include "Harness/EventLoopWait.h"
#include "Preferences/Preferences.h"
#include "Settings/AgentSettingsModel.h"

namespace {

class OneAgentStateTest : public IntegrationTest {};

QString usageText(const AgentSettingsModel& settings, AgentKind agent) {
  for (const auto& row : settings.usageRows()->rows()) {
    if (row.agent == agent) return row.text;
  }
  return {};
}

QString agentText(const AgentSettingsModel& settings, AgentKind agent) {
  for (const auto& row : settings.rows()->rows()) {
    if (row.agent == agent) return row.status;
  }
  return {};
}

// Debian's skeleton start-up files: ~/.profile reads ~/.bashrc, which stops at once unless
// the shell is interactive.
constexpr char kSkeletonProfile[] =
    "if [ -n \"$BASH_VERSION\" ]; then\n"
    "  if [ -f \"$HOME/.bashrc\" ]; then . \"$HOME/.bashrc\"; fi\n"
    "fi\n";
constexpr char kInteractiveGuard[] =
    "case $- in\n"
    "  *i*) ;;\n"
    "    *) return;;\n"
    "esac\n";
constexpr char kNpmPath[] = "PATH=\"$HOME/.npm-global/bin:$PATH\"\n";

// A claude that notes each time it is asked and answers as a signed-in account does.
std::string fakeClaude(const std::string& askedLog) {
  const std::string answer =
      "echo 'Current session: 12% used'\n"
      "echo 'Current week (all models): 40% used'\n";
  return "#!/bin/sh\necho \"$1 $2\" >> '" + askedLog + "'\n" + answer;
}

TEST_F(OneAgentStateTest, EveryHomeTellsOneStoryOfClaudeCode) {
  struct Home {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // start-up files, relative to ~
    const char* program;  // where the fake claude lives, relative to ~; none without one
    bool configFolder;    // ~/.claude as Claude Code leaves it, also when run from an editor
    QString agents;
    QString limits;
    QString settingsUsage;
  };
  const QString connected = QStringLiteral("Connected. Start a session to test it.");
  const QString limits = QStringLiteral("5-hour 12% · Weekly 40%");
  const QString meters = QStringLiteral("5-hour 12%  ·  Weekly 40%");
  const QString noCommand = QStringLiteral("The claude command was not found");
  const QString notInstalled = QStringLiteral("Claude Code is not installed");
  const std::vector<Home> homes = {
      {"program in ~/.local/bin", {}, ".local/bin/claude", false, connected, limits, meters},
      {"on the PATH from ~/.profile, with the folder",
       {{".profile", kNpmPath}},
       ".npm-global/bin/claude",
       true,
       connected,
       limits,
       meters},
      {"on the PATH from ~/.bashrc only",
       {{".profile", kSkeletonProfile}, {".bashrc", std::string(kInteractiveGuard) + kNpmPath}},
       ".npm-global/bin/claude",
       false,
       connected,
       limits,
       meters},
      {"folder only", {}, nullptr, true, connected, noCommand, noCommand},
      {"nothing", {}, nullptr, false, "Not installed", notInstalled, notInstalled},
  };
  for (const Home& h : homes) {
    SCOPED_TRACE(h.name);
    TearDown();
    SetUp();
    ScopedEnv shell("SHELL", "/bin/bash");
    for (const auto& [file, text] : h.files) write(file, text);
    if (h.configFolder) write(".claude/projects/.keep", "");
    const std::string asked = path("claude-asked");
    if (h.program) {
      const std::string program = write(h.program, fakeClaude(asked));
      chmod(program.c_str(), 0755);
    }
    // What the application does at start: locate the agents, then install their hooks.
    AgentEnvironment::setCurrent(AgentEnvironment::probe(home()));
    AgentInstaller::installRound();

    ManualClock clock;
    UsageTracker tracker(UsageTracker::Sources::standard(), clock);

    GuideFixture f;
    SetupGuide::Services services;
    services.status = f.sources();
    services.status.setup = HookInstaller::setup;
    services.agentActions.codexAppInstalled = [] { return false; };
    services.tracker = &tracker;
    SetupGuide guide(services);

    Preferences prefs(QString::fromStdString(path("Tamberlyn.conf")));
    SettingsServices settingsServices;
    settingsServices.prefs = &prefs;
    settingsServices.scheduler = &f.scheduler;
    settingsServices.tracker = &tracker;
    settingsServices.setup = HookInstaller::setup;
    settingsServices.isPresent = AgentEnvironment::isInstalled;
    AgentSettingsModel settings(settingsServices);

    guide.status().refresh();
    tracker.refreshClaude(true);
    ASSERT_TRUE(waitUntil([&] { return !tracker.isProbing(); }));

    const SetupRowData* card = guide.limits()->rows()->row("claude");
    EXPECT_EQ(guide.agents()->rows()->row("claude")->statusText, h.agents);
    EXPECT_EQ(card->statusText, h.limits);
    EXPECT_EQ(agentText(settings, AgentKind::claude), h.agents);
    EXPECT_EQ(usageText(settings, AgentKind::claude), h.settingsUsage);
    // Installing Claude Code is asked for only where the Agents step finds none of it.
    EXPECT_EQ(card->detailText.contains("Install Claude Code"), h.agents == "Not installed");
    EXPECT_EQ(QString::fromStdString(::readFile(asked)), h.program ? "-p /usage\n" : "");
  }
}

}  // namespace
