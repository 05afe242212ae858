/*
 * Checks how an agent's setup state is worked out from its files and how that state is worded for
 * the user. The table test touches no files: it hands ready-made states and a fixed time to
 * summary() and fix(). The file test is one story told in order, where each step writes, removes
 * or connects something and asks HookInstaller::setup again. A step therefore relies on what the
 * earlier ones left on disk and in QSettings, and moving one changes what the later ones see.
 */
#include "Agents/Hooks/AgentSetup.h"
#include "Agents/Hooks/HookInstaller.h"
#include "IntegrationFixture.h"

namespace {

using State = AgentSetup::State;
using Fix = AgentSetup::Fix;

TEST(AgentSetupSummary, EveryStateAsATable) {
  // Rows are offsets from this fixed time, which makes the borders exact: 59 s ago is still
  // "Working now.", 60 s ago is "1 min. ago", and a time 30 s ahead counts as now too.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
  const struct {
    AgentSetup setup;
    // Matters for the two Codex states: with the app the fix is approve, without it there is no
    // fix and the text itself says what to do in codex.
    bool codexApp;
    QString summary;
    std::optional<Fix> fix;
  } cases[] = {
      {AgentSetup::unreadableConfig("/h/.codex/hooks.json"), false, "Cannot read hooks.json", Fix::showFile},
      {AgentSetup::unreadableConfig("/h/.codex/hooks.json", true), false,
       "Number too large in hooks.json", Fix::showFile},
      {AgentSetup::connected(std::nullopt), false, "Connected. Start a session to test it.", std::nullopt},
      {AgentSetup::connected(now.addSecs(-59)), false, "Connected. Working now.", std::nullopt},
      {AgentSetup::connected(now.addSecs(30)), false, "Connected. Working now.", std::nullopt},
      {AgentSetup::connected(now.addSecs(-60)), false, "Connected. Last seen 1 min. ago.", std::nullopt},
      {AgentSetup::connected(now.addSecs(-3 * 3600)), false, "Connected. Last seen 3 hr. ago.", std::nullopt},
      {AgentSetup::connected(now.addDays(-1)), false, "Connected. Last seen yesterday.", std::nullopt},
      {AgentSetup::connected(now.addDays(-3)), false, "Connected. Last seen 3 days ago.", std::nullopt},
      {AgentSetup::make(State::notInstalled), false, "Not installed", Fix::download},
      {AgentSetup::make(State::disconnected), false, "Disconnected", Fix::connect},
      {AgentSetup::make(State::notConnected), false, "Not connected", Fix::connect},
      {AgentSetup::make(State::codexNeedsApproval), true, "Needs your approval in Codex", Fix::approve},
      {AgentSetup::make(State::codexNeedsApproval), false,
       "Needs your approval. Run codex in a terminal.", std::nullopt},
      {AgentSetup::make(State::codexHooksOff), true, "Turned off in Codex", Fix::approve},
      {AgentSetup::make(State::codexHooksOff), false, "Turned off in Codex. Type /hooks in codex.",
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.setup.summary(now, c.codexApp), c.summary);
    EXPECT_EQ(c.setup.fix(c.codexApp), c.fix) << c.summary.toStdString();
  }
}

class AgentSetupTest : public IntegrationTest {};

TEST_F(AgentSetupTest, StateFollowsTheFiles) {
  const QDateTime seen = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  EXPECT_EQ(HookInstaller::setup(AgentKind::claude, std::nullopt), AgentSetup::make(State::notInstalled));
  // A last-seen time is enough to lift an agent that has no files from not installed to not
  // connected.
  EXPECT_EQ(HookInstaller::setup(AgentKind::claude, seen), AgentSetup::make(State::notConnected));

  // Only the status line is not a connection.
  write(".claude/settings.json",
        R"({"statusLine": {"type": "command", "command": "/x/tamberlyn-bridge --statusline"}})");
  write(".claude/projects/.keep", "");
  EXPECT_EQ(HookInstaller::setup(AgentKind::claude, std::nullopt), AgentSetup::make(State::notConnected));
  // The stored choice wins over the files: nothing on disk changes here, yet not connected becomes
  // disconnected.
  QSettings().setValue("disconnected.claude", true);
  EXPECT_EQ(HookInstaller::setup(AgentKind::claude, std::nullopt), AgentSetup::make(State::disconnected));
  // A returned value is an error, so ASSERT_FALSE means success. Connecting also ends the
  // disconnected state set just above.
  ASSERT_FALSE(HookInstaller::connect(AgentKind::claude));
  EXPECT_EQ(HookInstaller::setup(AgentKind::claude, seen), AgentSetup::connected(seen));

  // A broken Codex file comes before any trust state.
  const std::string codex = write(".codex/hooks.json", "{broken");
  const AgentSetup broken = HookInstaller::setup(AgentKind::codex, seen);
  EXPECT_EQ(broken, AgentSetup::unreadableConfig(QString::fromStdString(codex)));
  EXPECT_EQ(broken.summary(QDateTime::currentDateTime(), false), "Cannot read hooks.json");
  std::filesystem::remove(codex);
  ASSERT_FALSE(HookInstaller::install(AgentKind::codex));
  // No trust is recorded for the new hooks, so even a recent session does not make Codex count as
  // connected.
  EXPECT_EQ(HookInstaller::setup(AgentKind::codex, seen), AgentSetup::make(State::codexNeedsApproval));

  // A plug-in file of the user's own where the application's belongs.
  write(".config/amp/plugins/tamberlyn.ts", "// mine\n");
  EXPECT_EQ(HookInstaller::setup(AgentKind::amp, std::nullopt).state(), State::unreadableConfig);
  EXPECT_EQ(HookInstaller::setup(AgentKind::amp, std::nullopt).summary(QDateTime(), false),
            "Cannot read tamberlyn.ts");
  write(".config/opencode/opencode.json", "{}");
  write(".local/share/opencode/opencode.db", "");
  EXPECT_EQ(HookInstaller::setup(AgentKind::opencode, std::nullopt), AgentSetup::make(State::notConnected));
}

}  // namespace
