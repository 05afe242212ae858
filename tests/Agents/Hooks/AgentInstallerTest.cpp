#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "Agents/Hooks/AgentInstaller.h"
#include "Services/AgentServices.h"
#include "IntegrationFixture.h"

namespace {

class AgentInstallerTest : public IntegrationTest {};

TEST_F(AgentInstallerTest, RoundInstallsForPresentAgentsNotDisconnectedInOrder) {
  write(".claude/projects/.keep", "");
  write(".codex/auth.json", "{}");
  write(".gemini/settings.json", "[not an object]");
  write(".gemini/installation_id", "x");
  write(".copilot/config.json", "{}");
  QSettings().setValue("disconnected.copilot", true);

  const auto errors = AgentInstaller::installRound();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.begin()->first, AgentKind::gemini);
  EXPECT_EQ(errors.begin()->second, HookError::unreadable(HookInstaller::integration(AgentKind::gemini).file));
  EXPECT_TRUE(HookInstaller::isInstalled(AgentKind::claude));
  EXPECT_TRUE(HookInstaller::isInstalled(AgentKind::codex));
  EXPECT_FALSE(HookInstaller::isInstalled(AgentKind::copilot));
  for (AgentKind kind : {AgentKind::cursor, AgentKind::opencode, AgentKind::amp, AgentKind::devin}) {
    EXPECT_FALSE(exists(HookInstaller::integration(kind).file.toStdString())) << rawValue(kind);
  }
  EXPECT_EQ(readFile(path(".gemini/settings.json")), "[not an object]");
  // The round also keeps the bridge link, pointing at the bridge beside this program.
  EXPECT_TRUE(std::filesystem::is_symlink(HookInstaller::zizoduLinkPath().toStdString()));
}

TEST_F(AgentInstallerTest, LaterRoundsDoNotWaitForTheLocationProbe) {
  write(".claude/projects/.keep", "");
  int resolvedRounds = 0;
  AgentInstaller installer;
  QSignalSpy rounds(&installer, &AgentInstaller::roundFinished);
  installer.start([&] { ++resolvedRounds; });

  // The probe runs on the pool and reports back through the event loop, so it cannot have
  // answered yet: the activation round runs with the locations known now.
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(rounds.count(), 1);
  EXPECT_TRUE(HookInstaller::isInstalled(AgentKind::claude));
  EXPECT_EQ(resolvedRounds, 0);

  // The round after the probe is the one followed by the callback, once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return resolvedRounds == 1; }, 30'000));
  EXPECT_EQ(rounds.count(), 2);
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(rounds.count(), 3);
  EXPECT_EQ(resolvedRounds, 1);
}

// The rounds as the application starts them: every round, not only the one after the
// probe, is followed by the callback that refreshes the Codex notice.
TEST_F(AgentInstallerTest, EveryRoundIsFollowedByItsCallback) {
  int rounds = 0;
  AgentInstallationRounds installation;
  installation.start([&] { ++rounds; }, {});
  for (int activation = 1; activation <= 2; ++activation) {
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(rounds, activation);
  }
}

}  // namespace
