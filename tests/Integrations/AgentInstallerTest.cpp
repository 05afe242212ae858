/*
 * Plants traces of four agents on disk, runs one install round, then checks which agents got
 * hooks, which error came back and which files stayed untouched.
 */
#include "Agents/Hooks/AgentInstaller.h"
#include "IntegrationFixture.h"

namespace {

class AgentInstallerTest : public IntegrationTest {};

TEST_F(AgentInstallerTest, RoundInstallsForPresentAgentsNotDisconnectedInOrder) {
  write(".claude/projects/.keep", "");
  write(".codex/auth.json", "{}");
  write(".gemini/settings.json", "[not an object]");
  write(".gemini/installation_id", "x");
  write(".copilot/config.json", "{}");
  // Copilot has a config file just like the others, so this setting alone keeps it out of the
  // round.
  QSettings().setValue("disconnected.copilot", true);

  const auto errors = AgentInstaller::installRound();
  // Stops the test here when the count is wrong, because the next lines dereference begin().
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.begin()->first, AgentKind::gemini);
  EXPECT_EQ(errors.begin()->second, HookError::unreadable(HookInstaller::integration(AgentKind::gemini).file));
  EXPECT_TRUE(HookInstaller::isInstalled(AgentKind::claude));
  EXPECT_TRUE(HookInstaller::isInstalled(AgentKind::codex));
  EXPECT_FALSE(HookInstaller::isInstalled(AgentKind::copilot));
  for (AgentKind kind : {AgentKind::cursor, AgentKind::opencode, AgentKind::amp, AgentKind::devin}) {
    EXPECT_FALSE(exists(HookInstaller::integration(kind).file.toStdString())) << rawValue(kind);
  }
  // A failed install must leave the unreadable settings file byte for byte as it was.
  EXPECT_EQ(readFile(path(".gemini/settings.json")), "[not an object]");
  // The round also keeps the bridge link, pointing at the bridge beside this program.
  EXPECT_TRUE(std::filesystem::is_symlink(HookInstaller::zizoduLinkPath().toStdString()));
}

}  // namespace
