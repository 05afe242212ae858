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

TEST_F(OneAgentStateTest, TheGuideAndTheSettingsAgreeWhetherClaudeCodeIsInstalled) {
  struct Situation {
    const char* name;
    bool configFolder;  // ~/.claude as Claude Code leaves it, also when run from an editor
    bool program;       // a claude program where the login shell finds it
    QString agentsStep;
    QString limitsStep;
    QString settingsUsage;
  };
  const QString connected = QStringLiteral("Connected. Start a session to test it.");
  const std::vector<Situation> situations = {
      {"config folder only", true, false, connected, "The claude command was not found",
       "The claude command was not found"},
      {"program only", false, true, connected, "Claude Code is not signed in", "Checking…"},
      {"both", true, true, connected, "Claude Code is not signed in", "Checking…"},
      {"neither", false, false, "Not installed", "Claude Code is not installed",
       "Claude Code is not installed"},
  };
  for (const Situation& s : situations) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    AgentEnvironment::Locations where = AgentEnvironment::Locations::standard(home());
    if (s.configFolder) write(".claude/projects/.keep", "");
    std::optional<QString> program;
    if (s.program) {
      program = QString::fromStdString(write(".local/bin/claude", "#!/bin/sh\n"));
      chmod(program->toLocal8Bit().constData(), 0755);
      where.clis[AgentKind::claude] = *program;  // as the login shell's probe finds it
    }
    AgentEnvironment::setCurrent(where);
    AgentInstaller::installRound();  // what the application does at start

    UsageTracker::Sources sources;
    sources.findClaude = [program] { return program; };
    sources.fetchClaude = [](const QString&) {
      return ClaudeUsageProbe::FetchResult{{}, ClaudeUsageProbe::Failure::notSignedIn, 0};
    };
    ManualClock clock;
    UsageTracker tracker(sources, clock);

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

    EXPECT_EQ(guide.agents()->rows()->row("claude")->statusText, s.agentsStep);
    EXPECT_EQ(guide.limits()->rows()->row("claude")->statusText, s.limitsStep);
    EXPECT_EQ(agentText(settings, AgentKind::claude), s.agentsStep);
    EXPECT_EQ(usageText(settings, AgentKind::claude), s.settingsUsage);
  }
}

}  // namespace
