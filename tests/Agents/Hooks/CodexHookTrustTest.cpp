/*
 * Checks how the trust that Codex records in config.toml is matched with the hooks the application
 * wrote to hooks.json. Most tests install the hooks first, then write a config.toml with one
 * section per hook event and ask for the status. After hooks.json is rewritten, the hashes found
 * at that moment are remembered as stale, and a hook counts as trusted again only when its hash
 * differs from the remembered one. The order of install and config() therefore decides the result.
 */
#include <filesystem>

#include "Agents/Hooks/HookInstaller.h"
#include "IntegrationFixture.h"

namespace {

struct Section {
  std::string key;
  std::string body;
};

class CodexHookTrustTest : public IntegrationTest {
 protected:
  // The key joins the full path of hooks.json, the snake-case event and two indexes, so sections
  // for a hooks file elsewhere do not match.
  std::string header(const std::string& key) const {
    return "[hooks.state.\"" + path(".codex/hooks.json") + ":" + key + ":0:0\"]\n";
  }
  // Every hook trusted and on, with per-key changes.
  std::string config(std::map<std::string, std::string> overrides = {}, const std::string& salt = "h") const {
    // An override replaces the whole body of an event's section, and "<absent>" drops the section
    // with its header. The salt changes every default hash at once: "h:stop" becomes "new:stop".
    std::string text = "model = \"o3\"\n\n";
    for (const QString& event : HookInstaller::codexEvents()) {
      const std::string key = HookInstaller::snakeCase(event).toStdString();
      const auto it = overrides.find(key);
      if (it != overrides.end() && it->second == "<absent>") continue;
      text += header(key);
      text += it != overrides.end() ? it->second
                                    : "trusted_hash = \"" + salt + ":" + key + "\"\nenabled = true\n";
      text += "\n";
    }
    return text;
  }
};

TEST_F(CodexHookTrustTest, SnakeCase) {
  EXPECT_EQ(HookInstaller::snakeCase("PreToolUse"), "pre_tool_use");
  EXPECT_EQ(HookInstaller::snakeCase("Stop"), "stop");
  // An underscore goes in only where a capital follows a small letter: between f and G, but not
  // inside ABC or between C and d.
  EXPECT_EQ(HookInstaller::snakeCase("ABCdefGh"), "abcdef_gh");
}

TEST_F(CodexHookTrustTest, StatusFollowsTheConfigurationFile) {
  write(".codex/config.toml", "garbage");
  // With no hooks installed there is nothing to approve, so even an unparsable config.toml gives
  // ready.
  EXPECT_EQ(HookInstaller::codexHookStatus(), CodexHookStatus::ready);  // no hooks of ours
  std::filesystem::remove(path(".codex/config.toml"));
  ASSERT_FALSE(HookInstaller::install(AgentKind::codex));
  EXPECT_EQ(HookInstaller::codexHookStatus(), CodexHookStatus::needsApproval);

  const struct {
    const char* name;
    std::map<std::string, std::string> overrides;
    CodexHookStatus expected;
  } cases[] = {
      {"all trusted and on", {}, CodexHookStatus::ready},
      {"one key absent", {{"stop", "<absent>"}}, CodexHookStatus::needsApproval},
      {"one without hash", {{"pre_compact", "enabled = true\n"}}, CodexHookStatus::needsApproval},
      {"one turned off", {{"stop", "trusted_hash = \"x\"\nenabled = false\n"}}, CodexHookStatus::disabled},
      {"untrusted wins over off",
       {{"stop", "trusted_hash = \"x\"\nenabled = false\n"}, {"post_compact", "<absent>"}},
       CodexHookStatus::needsApproval},
      {"comment after false is not false",
       {{"stop", "trusted_hash = \"x\"\nenabled = false # later\n"}}, CodexHookStatus::ready},
      {"another section ends the hook's",
       {{"stop", "[profiles.fast]\ntrusted_hash = \"x\"\n"}}, CodexHookStatus::needsApproval},
  };
  for (const auto& c : cases) {
    // Only config.toml changes from case to case; hooks.json stays as install left it. An override
    // that starts with its own header leaves the hook's section empty, so its hash belongs to the
    // other section.
    write(".codex/config.toml", config(c.overrides));
    EXPECT_EQ(HookInstaller::codexHookStatus(), c.expected) << c.name;
  }
}

TEST_F(CodexHookTrustTest, TrustStatesParsing) {
  const std::string prefix = "[hooks.state.\"" + path(".codex/hooks.json") + ":";
  write(".codex/config.toml",
        prefix + "stop:1\"]\n  trusted_hash = abc=def  \n" +
            "[hooks.state.\"/other/hooks.json:stop:1\"]\ntrusted_hash = \"other\"\n" +
            prefix + "session_start\"]\ntrusted_hash = \"\"q\"\"\n" +
            prefix + "stop:2\"]\nenabled = no\n" + prefix + "stop:3\"]\nenabled=false\n");
  const auto states = HookInstaller::codexTrustStates();
  // Two entries remain because the stop sections merge and the one for /other/hooks.json is
  // skipped.
  ASSERT_EQ(states.size(), 2u);
  // The value is split at the first "=" only and trimmed, so the second "=" stays in the hash.
  EXPECT_EQ(states.at("stop").hash, QString("abc=def"));
  // "enabled = no" does not switch the hook off; the later "enabled=false" does, and the hash from
  // stop:1 survives it.
  EXPECT_FALSE(states.at("stop").enabled);
  // Without a colon after the event the key runs to the end of the line and keeps the closing
  // quote and bracket.
  EXPECT_EQ(states.at("session_start\"]").hash, QString("q"));
}

TEST_F(CodexHookTrustTest, RewriteMarksTheOldHashesStaleUntilCodexRecordsNewOnes) {
  ASSERT_FALSE(HookInstaller::install(AgentKind::codex));
  write(".codex/config.toml", config());
  EXPECT_EQ(HookInstaller::codexHookStatus(), CodexHookStatus::ready);

  // A change of the file (an older bridge path here) makes Codex's hashes stale.
  write(".codex/hooks.json", R"({"hooks": {"Stop": [{"hooks": [{"command": "/old/tamberlyn-bridge"}]}]}})");
  ASSERT_FALSE(HookInstaller::install(AgentKind::codex));
  // One hash for each of the 11 Codex events, all read from config.toml when hooks.json was
  // rewritten.
  EXPECT_EQ(HookInstaller::staleCodexTrustHashes().size(), 11u);
  EXPECT_EQ(HookInstaller::codexHookStatus(), CodexHookStatus::needsApproval);
  write(".codex/config.toml", config({}, "new"));
  EXPECT_EQ(HookInstaller::codexHookStatus(), CodexHookStatus::ready);
}

TEST_F(CodexHookTrustTest, FailedWriteRecordsNoStaleHashes) {
  QSettings().setValue("staleCodexTrustHashes", QVariantMap{{"stop", "before"}});
  write(".codex/config.toml", config());
  std::filesystem::create_directories(path(".codex"));
  // Nothing can be created under this /proc path, so writing through the link fails whatever
  // rights the test has.
  std::filesystem::create_symlink("/proc/self/nonexistent/hooks.json", path(".codex/hooks.json"));
  const auto error = HookInstaller::install(AgentKind::codex);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, HookError::Kind::fileSystem);
  const std::map<QString, QString> unchanged = {{"stop", "before"}};
  // config() offered a hash for every event, so a record made before the write succeeded would
  // have replaced this one.
  EXPECT_EQ(HookInstaller::staleCodexTrustHashes(), unchanged);
}

}  // namespace
