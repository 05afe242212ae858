/*
 * Tests how the application's hook entries are put into, refreshed in and taken out of the
 * configuration files of every supported agent without harming what the user has there. A typical
 * test writes a file, calls install or uninstall, and compares the parsed or raw result as well as
 * the number of backups. The calls return an error or nothing, so ASSERT_FALSE means success.
 * Entries are recognised by the marker tamberlyn-bridge in their command, which is what lets a
 * later call find those an earlier one wrote. The last tests cover the link through which the
 * hooks reach the bridge.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <fstream>

#include "Agents/Hooks/AgentPlugins.h"
#include "Agents/Hooks/HookInstaller.h"
#include "IntegrationFixture.h"
#include "Runtime/Clock.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class HookInstallerTest : public IntegrationTest {
 protected:
  QString settings() const { return HookInstaller::integration(AgentKind::claude).file; }
  std::string cmd(AgentKind kind) const { return HookInstaller::command(kind).toStdString(); }
  // Builds the group Claude's file should hold for an event. PermissionRequest alone gets the long
  // time-out and a status message; the others get 10 and no message.
  json claudeGroup(const std::string& event) const {
    json handler = {{"type", "command"}, {"command", cmd(AgentKind::claude)},
                    {"timeout", event == "PermissionRequest" ? 86400 : 10}};
    if (event == "PermissionRequest") handler["statusMessage"] = "Waiting for your approval in Tamberlyn";
    return {{"hooks", json::array({handler})}};
  }
  static struct timespec modified(const QString& file) {
    struct stat info {};
    // stat follows a symbolic link, so this is the time of the file that holds the content, not of
    // the link.
    stat(file.toLocal8Bit().constData(), &info);
    return info.st_mtim;
  }
};

TEST_F(HookInstallerTest, MissingClaudeSettingsAreCreatedWithExactlyTheEntries) {
  ASSERT_FALSE(HookInstaller::install(AgentKind::claude));
  json expected = {{"hooks", json::object()},
                   {"statusLine",
                    {{"type", "command"},
                     {"command", HookInstaller::command(AgentKind::claude, true).toStdString()},
                     {"padding", 0}}}};
  for (const QString& event : HookInstaller::claudeEvents()) {
    expected["hooks"][event.toStdString()] = json::array({claudeGroup(event.toStdString())});
  }
  // Compares the whole document, so a stray key fails the test too. Key order does not matter to
  // this JSON type.
  EXPECT_EQ(readJson(settings()), expected);
  EXPECT_EQ(expected["hooks"].size(), 14u);
  // There was no earlier content to save, so creating a file makes no backup.
  EXPECT_TRUE(backups().empty());
  EXPECT_TRUE(HookInstaller::isInstalled(AgentKind::claude));
}

TEST_F(HookInstallerTest, SecondInstallationChangesNothing) {
  for (AgentKind kind : kAllAgentKinds) ASSERT_FALSE(HookInstaller::install(kind));
  std::map<AgentKind, std::pair<std::string, struct timespec>> before;
  for (AgentKind kind : kAllAgentKinds) {
    const QString file = HookInstaller::integration(kind).file;
    // The time is kept beside the text because a rewrite with the same bytes would pass a
    // comparison of content alone.
    before[kind] = {readFile(file.toStdString()), modified(file)};
  }
  for (AgentKind kind : kAllAgentKinds) ASSERT_FALSE(HookInstaller::install(kind));
  for (AgentKind kind : kAllAgentKinds) {
    const QString file = HookInstaller::integration(kind).file;
    EXPECT_EQ(readFile(file.toStdString()), before[kind].first) << rawValue(kind);
    // Nanoseconds are compared too, since both passes can easily fall within the same second.
    EXPECT_EQ(modified(file).tv_nsec, before[kind].second.tv_nsec) << rawValue(kind);
    EXPECT_EQ(modified(file).tv_sec, before[kind].second.tv_sec) << rawValue(kind);
  }
  EXPECT_TRUE(backups().empty());
}

TEST_F(HookInstallerTest, UserEntriesAndKeysStayOldApplicationEntriesAreReplaced) {
  const json userGroup = {{"matcher", "Bash"},
                          {"hooks", json::array({{{"type", "command"}, {"command", "my-hook"}}})}};
  // Has the marker but an outdated path: it must go, and the current entry is added instead of a
  // second one beside it.
  const json oldOurs = {{"hooks", json::array({{{"type", "command"},
                                                {"command", "/old/bin/tamberlyn-bridge --agent claude"}}})}};
  // One group shared by both sides. Only the handler with the marker may be removed; the matcher
  // and the user's handler must remain.
  const json mixed = {{"matcher", "*"},
                      {"hooks", json::array({{{"type", "command"}, {"command", "/old/tamberlyn-bridge"}},
                                             {{"type", "command"}, {"command", "user-two"}}})}};
  // Only a part of the marker, so this counts as the user's entry.
  const json partial = {{"hooks", json::array({{{"type", "command"}, {"command", "tamberlyn-bri"}}})}};
  // The hooks cover the odd shapes as well: an empty list, and text where a list belongs, once
  // under an event the application uses and once under one it does not.
  json original = {{"model", "opus"},
                   {"env", {{"Z", "1"}, {"A", "2"}}},
                   {"statusLine", {{"type", "command"}, {"command", "my-status"}}},
                   {"hooks",
                    {{"PreToolUse", json::array({oldOurs, userGroup, mixed})},
                     {"Stop", json::array({partial})},
                     {"Custom", json::array()},
                     {"Odd", "text"},
                     {"Notification", "not a list"}}}};
  write(".claude/settings.json", original.dump(4));
  ASSERT_FALSE(HookInstaller::install(AgentKind::claude));
  const json result = readJson(settings());
  EXPECT_EQ(result["model"], "opus");
  EXPECT_EQ(result["env"], original["env"]);
  // A status line without the marker belongs to the user, so installing does not put the
  // application's in its place.
  EXPECT_EQ(result["statusLine"], original["statusLine"]);
  json userMixed = mixed;
  userMixed["hooks"] = json::array({mixed["hooks"][1]});
  // User groups keep their order and the fresh group goes last: oldOurs is gone, and mixed has
  // lost its first handler only.
  EXPECT_EQ(result["hooks"]["PreToolUse"],
            json::array({userGroup, userMixed, claudeGroup("PreToolUse")}));
  EXPECT_EQ(result["hooks"]["Stop"], json::array({partial, claudeGroup("Stop")}));
  // The application needs this event, so text that is not a list gives way to a new list.
  EXPECT_EQ(result["hooks"]["Notification"], json::array({claudeGroup("Notification")}));
  // An empty list is dropped, while the text under "Odd" is kept because it is neither a list nor
  // an event to fill.
  EXPECT_FALSE(result["hooks"].contains("Custom"));
  EXPECT_EQ(result["hooks"]["Odd"], "text");
  EXPECT_EQ(backups().size(), 1u);

  // Uninstalling takes out only the application's entries; the user's status line stays.
  ASSERT_FALSE(HookInstaller::uninstall(AgentKind::claude));
  const json removed = readJson(settings());
  EXPECT_EQ(removed["hooks"]["PreToolUse"], json::array({userGroup, userMixed}));
  EXPECT_EQ(removed["hooks"]["Stop"], json::array({partial}));
  // The list held only the application's group. The key goes with it, and the text that stood
  // there before installing does not come back.
  EXPECT_FALSE(removed["hooks"].contains("Notification"));
  EXPECT_EQ(removed["statusLine"], original["statusLine"]);
  EXPECT_FALSE(HookInstaller::isInstalled(AgentKind::claude));
}

TEST_F(HookInstallerTest, ApplicationStatusLineIsRefreshedAndRemoved) {
  write(".claude/settings.json",
        R"({"statusLine": {"type": "command", "command": "/old/tamberlyn-bridge --statusline"}})");
  ASSERT_FALSE(HookInstaller::install(AgentKind::claude));
  // The marker in the old command makes this status line the application's own, so it is brought
  // up to date where a user's would be left.
  EXPECT_EQ(readJson(settings())["statusLine"]["command"],
            HookInstaller::command(AgentKind::claude, true).toStdString());
  ASSERT_FALSE(HookInstaller::uninstall(AgentKind::claude));
  // The file existed before installing, so it is emptied to {} and not deleted.
  EXPECT_EQ(readJson(settings()), json::object());
}

// A valid file with an integer wider than 64 bits is kept too (a rewrite would round it), but
// it is not called unreadable: the text says what is wrong.
TEST_F(HookInstallerTest, UnreadableFilesAreLeftByteForByte) {
  const std::string path = settings().toStdString();
  const std::string unreadable =
      "Tamberlyn cannot read " + path + ". Fix the file, then try again.";
  const std::string numberTooLarge = "Tamberlyn leaves " + path +
                                     " untouched: it holds a number too large to keep exactly. "
                                     "Change that number, then try again.";
  // Each text must be refused whole: cut-off JSON, a top level that is not an object, a comment, a
  // byte that is not UTF-8, and integers beyond 64 bits, also when negative or nested in a list.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"hooks\": ", unreadable},
      {"[1, 2]", unreadable},
      {"\"text\"", unreadable},
      {"// comment\n{}", unreadable},
      {std::string("{\"a\": \"\xff\"}"), unreadable},
      {"{\"hooks\":{}, \"n\": 123456789012345678901234567890}", numberTooLarge},
      {"{\"n\": [-123456789012345678901234567890]}", numberTooLarge}};
  for (const auto& [text, description] : cases) {
    const std::string file = write(".claude/settings.json", text);
    const auto error = HookInstaller::install(AgentKind::claude);
    ASSERT_TRUE(error) << text;
    EXPECT_EQ(error->description().toStdString(), description);
    // Uninstall has to refuse with the same error, since taking entries out would rewrite the file
    // as well.
    EXPECT_EQ(HookInstaller::uninstall(AgentKind::claude), error) << text;
    EXPECT_EQ(readFile(file), text);
    const bool tooLarge = description == numberTooLarge;
    // The setup state carries the same distinction, which decides between "Cannot read" and
    // "Number too large" in the summary.
    EXPECT_EQ(HookInstaller::setup(AgentKind::claude, std::nullopt),
              AgentSetup::unreadableConfig(settings(), tooLarge))
        << text;
  }
  // No backup appears either, so a refused file leaves no trace.
  EXPECT_TRUE(backups().empty());
}

TEST_F(HookInstallerTest, BlankFileCountsAsMissingButIsBackedUp) {
  write(".claude/settings.json", " \n\t\r\n");
  ASSERT_FALSE(HookInstaller::install(AgentKind::claude));
  EXPECT_TRUE(readJson(settings()).contains("hooks"));
  // The blank file did exist, so its bytes are saved before it is replaced.
  ASSERT_EQ(backups().size(), 1u);
  // A result of 0 from rfind with start position 0 means that the name begins with this text: the
  // agent, then the file name.
  EXPECT_EQ(backups()[0].rfind("claude-settings.json-", 0), 0u);
}

TEST_F(HookInstallerTest, SymlinkedSettingsKeepTheLinkAndTheMode) {
  const std::string target = write("dotfiles/claude-settings.json", R"({"apiKey": "secret"})");
  chmod(target.c_str(), 0600);
  fs::create_directories(path(".claude"));
  // The target is relative to .claude, so it must be resolved from the link's folder and not from
  // the working directory.
  fs::create_symlink("../dotfiles/claude-settings.json", path(".claude/settings.json"));
  ASSERT_FALSE(HookInstaller::install(AgentKind::claude));
  // Replacing the file at the link's own path would turn the link into a plain file and leave the
  // user's dotfiles out of date.
  EXPECT_TRUE(fs::is_symlink(path(".claude/settings.json")));
  const json written = json::parse(readFile(target));
  EXPECT_EQ(written["apiKey"], "secret");
  EXPECT_TRUE(written.contains("hooks"));
  struct stat info {};
  stat(target.c_str(), &info);
  // The file holds a key, so a rewrite that fell back to default rights would open it to other
  // accounts.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // The backup holds the old content with the same narrow mode, in a private folder.
  ASSERT_EQ(backups().size(), 1u);
  const std::string copy = HookInstaller::backupsFolder().toStdString() + "/" + backups()[0];
  EXPECT_EQ(readFile(copy), R"({"apiKey": "secret"})");
  stat(copy.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  stat(HookInstaller::backupsFolder().toLocal8Bit().constData(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(HookInstallerTest, TwentyFirstBackupRemovesTheOldestOfAnyAgent) {
  const std::string folder = HookInstaller::backupsFolder().toStdString();
  fs::create_directories(folder);
  for (int i = 0; i < 20; ++i) {
    const std::string file = folder + "/codex-hooks.json-old" + std::to_string(100 + i);
    std::ofstream(file) << i;
    // Access and modification time are both set, one second apart per file, so old100 is clearly
    // the oldest.
    const struct timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
  }
  write(".claude/settings.json", "{}");
  ASSERT_FALSE(HookInstaller::install(AgentKind::claude));
  const auto names = backups();
  // 20 files plus the new one make 21, and one is removed: old100 goes, old101 stays. The removed
  // file belongs to Codex although Claude's settings were changed, so the limit is shared by all
  // agents.
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "codex-hooks.json-old100"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "codex-hooks.json-old101"), 1);
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.rfind("claude-settings.json-", 0) == 0; }),
            1);
}

TEST_F(HookInstallerTest, TwoChangesWithinOneSecondMakeOneBackup) {
  // With the clock under the test's control both changes fall in the same second, and so under the
  // same backup name.
  ManualClock clock;
  HookInstaller::setClock(&clock);
  write(".claude/settings.json", "{}");
  ASSERT_FALSE(HookInstaller::install(AgentKind::claude));
  ASSERT_FALSE(HookInstaller::uninstall(AgentKind::claude));
  HookInstaller::setClock(nullptr);
  ASSERT_EQ(backups().size(), 1u);
  // The first copy is kept: it holds the user's "{}" and not the installed version that uninstall
  // found.
  EXPECT_EQ(readFile(HookInstaller::backupsFolder().toStdString() + "/" + backups()[0]), "{}");
  // The time in the name is UTC with hyphens in place of colons.
  EXPECT_EQ(backups()[0], "claude-settings.json-2027-01-15T08-00-00Z");
}

TEST_F(HookInstallerTest, EntryShapesPerAgent) {
  for (AgentKind kind : kAllAgentKinds) ASSERT_FALSE(HookInstaller::install(kind));
  auto doc = [](AgentKind kind) { return readJson(HookInstaller::integration(kind).file); };

  // Gemini counts time-outs in milliseconds, so 10000 here equals the 10 used for agents that
  // count in seconds.
  const json gemini = doc(AgentKind::gemini)["hooks"]["BeforeTool"][0];
  EXPECT_EQ(gemini, json({{"hooks", json::array({{{"type", "command"},
                                                   {"command", cmd(AgentKind::gemini)},
                                                   {"timeout", 10000},
                                                   {"name", "Tamberlyn"}}})}}));
  // The matcher is written even though it is empty, and the permission event has the long time-out
  // here too.
  const json devin = doc(AgentKind::devin)["hooks"]["PermissionRequest"][0];
  EXPECT_EQ(devin, json({{"matcher", ""},
                         {"hooks", json::array({{{"type", "command"},
                                                 {"command", cmd(AgentKind::devin)},
                                                 {"timeout", 86400}}})}}));
  const json codex = doc(AgentKind::codex)["hooks"];
  EXPECT_EQ(codex["PreToolUse"][0]["hooks"][0]["statusMessage"], "Tamberlyn: session status");
  EXPECT_EQ(codex["PermissionRequest"][0]["hooks"][0]["statusMessage"],
            "Tamberlyn: approvals in the notch");
  EXPECT_EQ(codex.size(), 11u);
  // Codex clamps a "SessionEnd" hook to 3 s and warns about any longer time-out.
  for (const auto& [event, groups] : codex.items()) {
    // Two exceptions to the usual 10. The shorter SessionEnd value is for Codex only, as the
    // checks on Claude and Devin below show.
    const int expected = event == "SessionEnd" ? 3 : event == "PermissionRequest" ? 86400 : 10;
    EXPECT_EQ(groups[0]["hooks"][0]["timeout"], expected) << event;
  }
  EXPECT_EQ(doc(AgentKind::claude)["hooks"]["SessionEnd"][0]["hooks"][0]["timeout"], 10);
  EXPECT_EQ(doc(AgentKind::devin)["hooks"]["SessionEnd"][0]["hooks"][0]["timeout"], 10);
  EXPECT_FALSE(doc(AgentKind::claude)["hooks"]["PreToolUse"][0]["hooks"][0].contains("statusMessage"));

  const json cursor = doc(AgentKind::cursor);
  EXPECT_EQ(cursor["version"], 1);
  // Cursor has no groups: each event holds a flat list of handlers, and the file needs a version
  // beside the hooks.
  EXPECT_EQ(cursor["hooks"]["preToolUse"],
            json::array({{{"command", cmd(AgentKind::cursor)}, {"timeout", 10}}}));
  EXPECT_EQ(cursor["hooks"].size(), 10u);

  const json copilot = doc(AgentKind::copilot);
  EXPECT_EQ(copilot["version"], 1);
  // Copilot's list is flat too, but the command is under "bash" and the time-out under
  // "timeoutSec", so recognising an entry must look at "bash" as well.
  EXPECT_EQ(copilot["hooks"]["Stop"],
            json::array({{{"type", "command"}, {"bash", cmd(AgentKind::copilot)}, {"timeoutSec", 10}}}));
  // The only Copilot entry checked here with a matcher, which limits it to the two kinds of prompt
  // named.
  EXPECT_EQ(copilot["hooks"]["notification"],
            json::array({{{"type", "command"},
                          {"bash", cmd(AgentKind::copilot)},
                          {"matcher", "permission_prompt|elicitation_dialog"},
                          {"timeoutSec", 10}}}));
  EXPECT_EQ(copilot["hooks"].size(), 9u);
}

TEST_F(HookInstallerTest, ExistingVersionOfAnyKindIsKept) {
  write(".cursor/hooks.json", R"({"version": "beta"})");
  ASSERT_FALSE(HookInstaller::install(AgentKind::cursor));
  // A version is added only where none is present; one of another type or value is the user's and
  // stays.
  EXPECT_EQ(readJson(HookInstaller::integration(AgentKind::cursor).file)["version"], "beta");
}

TEST_F(HookInstallerTest, CopilotFileGoesOnlyWhenNothingOfTheUsersIsLeft) {
  const QString file = HookInstaller::integration(AgentKind::copilot).file;
  ASSERT_FALSE(HookInstaller::install(AgentKind::copilot));
  ASSERT_FALSE(HookInstaller::uninstall(AgentKind::copilot));
  EXPECT_FALSE(exists(file.toStdString()));
  // Installing created the file and saved nothing, so this one backup was made by the removal,
  // before the file went.
  EXPECT_EQ(backups().size(), 1u);

  ASSERT_FALSE(HookInstaller::install(AgentKind::copilot));
  json doc = readJson(file);
  // A handler of the user's beside the application's in the same event, which must keep the whole
  // file alive.
  doc["hooks"]["Stop"].push_back({{"type", "command"}, {"bash", "mine"}});
  write(".copilot/hooks/tamberlyn.json", doc.dump());
  ASSERT_FALSE(HookInstaller::uninstall(AgentKind::copilot));
  // The events that held only the application's entries are gone; "version" stays, as the user's
  // remaining hook needs it.
  EXPECT_EQ(readJson(file), json({{"version", 1},
                                  {"hooks", {{"Stop", json::array({{{"type", "command"}, {"bash", "mine"}}})}}}}));
}

TEST_F(HookInstallerTest, UninstallRewritesEvenWithoutEntriesAndLeavesMissingFilesAlone) {
  write(".gemini/settings.json", R"({"b":1,"a":{"y":2,"x":1}})");
  ASSERT_FALSE(HookInstaller::uninstall(AgentKind::gemini));
  // The file held no entry to remove, yet it comes back in the application's own layout: sorted
  // keys, two spaces of indent and a final line break.
  EXPECT_EQ(readFile(path(".gemini/settings.json")),
            json::parse(R"({"a":{"x":1,"y":2},"b":1})").dump(2) + "\n");
  EXPECT_EQ(backups().size(), 1u);
  // A missing file is a success for uninstall, and it must not be created just to be left empty.
  ASSERT_FALSE(HookInstaller::uninstall(AgentKind::devin));
  EXPECT_FALSE(exists(HookInstaller::integration(AgentKind::devin).file.toStdString()));
}

// Removing the entries deletes a file that installing created once nothing of the user's is in
// it; a file the user had stays, even when left empty.
TEST_F(HookInstallerTest, AFileInstallingCreatedGoesWhenEmptiedOneThatWasThereStays) {
  struct Case {
    AgentKind kind;
    const char* file;
    // The empty text and the missing file differ: "{}" and a lone line break both count as a file
    // the user had.
    const char* before;  // nullptr: no file
    bool stays;
  };
  const Case cases[] = {
      {AgentKind::codex, ".codex/hooks.json", nullptr, false},
      {AgentKind::gemini, ".gemini/settings.json", nullptr, false},
      {AgentKind::claude, ".claude/settings.json", nullptr, false},  // with the status line
      {AgentKind::cursor, ".cursor/hooks.json", nullptr, false},     // with the "version" added
      {AgentKind::codex, ".codex/hooks.json", "{}", true},
      {AgentKind::gemini, ".gemini/settings.json", "\n", true},
  };
  for (const Case& c : cases) {
    if (c.before) write(c.file, c.before);
    ASSERT_FALSE(HookInstaller::connect(c.kind)) << c.file;
    // Must not take the file written by connect for one that was there before, or disconnect would
    // leave it behind.
    ASSERT_FALSE(HookInstaller::install(c.kind)) << c.file;  // a later pass finds it there
    ASSERT_FALSE(HookInstaller::disconnect(c.kind)) << c.file;
    EXPECT_EQ(exists(path(c.file)), c.stays) << c.file;
    // Codex and Gemini appear twice, so the path has to be clear before the next case starts.
    std::filesystem::remove(path(c.file));
  }

  // What the user put into a created file keeps it, and makes it the user's for good.
  const QString gemini = HookInstaller::integration(AgentKind::gemini).file;
  ASSERT_FALSE(HookInstaller::connect(AgentKind::gemini));
  json doc = readJson(gemini);
  doc["theme"] = "dark";
  // The application's entries are still in the file at this point, next to the user's new key.
  write(".gemini/settings.json", doc.dump());
  ASSERT_FALSE(HookInstaller::disconnect(AgentKind::gemini));
  EXPECT_EQ(readJson(gemini), json({{"theme", "dark"}}));
  write(".gemini/settings.json", "{}");
  // The file is now as empty as one that installing might have made, but the earlier disconnect
  // kept it as the user's, so this round must not delete it.
  ASSERT_FALSE(HookInstaller::connect(AgentKind::gemini));
  ASSERT_FALSE(HookInstaller::disconnect(AgentKind::gemini));
  EXPECT_EQ(readJson(gemini), json::object());
}

TEST_F(HookInstallerTest, PluginFilesAreNeverOverwrittenWithoutTheMarker) {
  const QString file = HookInstaller::integration(AgentKind::opencode).file;
  const std::string mine = "export const Mine = async () => ({});\n";
  write(".config/opencode/plugins/tamberlyn.ts", mine);
  // The user's file has the application's file name but not the marker, so installing must fail
  // instead of replacing it.
  const auto error = HookInstaller::install(AgentKind::opencode);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->path, file);
  EXPECT_EQ(readFile(file.toStdString()), mine);
  // Uninstall reports no error for the same file: nothing of the application's is in it, so there
  // is nothing to do.
  EXPECT_FALSE(HookInstaller::uninstall(AgentKind::opencode));
  EXPECT_EQ(readFile(file.toStdString()), mine);

  // The application's own older text is replaced; removal deletes it.
  write(".config/opencode/plugins/tamberlyn.ts", "// old tamberlyn-bridge plug-in\n");
  ASSERT_FALSE(HookInstaller::install(AgentKind::opencode));
  // The text is compared with the generated source for the current link path, so the old comment
  // must be gone completely.
  EXPECT_EQ(QString::fromStdString(readFile(file.toStdString())),
            *AgentPlugins::source(AgentKind::opencode, HookInstaller::zizoduLinkPath()));
  EXPECT_TRUE(HookInstaller::isInstalled(AgentKind::opencode));
  ASSERT_FALSE(HookInstaller::uninstall(AgentKind::opencode));
  EXPECT_FALSE(exists(file.toStdString()));
  // Plug-in files are replaced and deleted without a backup, as only files with the marker get
  // that far.
  EXPECT_TRUE(backups().empty());
}

TEST_F(HookInstallerTest, ConnectAndDisconnectKeepTheUsersChoice) {
  write(".claude/settings.json", "{");
  EXPECT_TRUE(HookInstaller::disconnect(AgentKind::claude));
  // The removal failed, so the entries may still be in place and the choice must not be stored as
  // if it had worked.
  EXPECT_FALSE(HookInstaller::isDisconnectedByUser(AgentKind::claude));
  write(".claude/settings.json", "{}");
  ASSERT_FALSE(HookInstaller::disconnect(AgentKind::claude));
  EXPECT_TRUE(HookInstaller::isDisconnectedByUser(AgentKind::claude));
  write(".claude/settings.json", "{");
  EXPECT_TRUE(HookInstaller::connect(AgentKind::claude));
  // The other way round the choice is stored even on failure: the user asked for a connection, and
  // a broken file does not undo that wish.
  EXPECT_FALSE(HookInstaller::isDisconnectedByUser(AgentKind::claude));
}

TEST_F(HookInstallerTest, BridgeLinkIsRepairedAndLeftAloneWhenRight) {
  TempDir bin;
  const std::string bridge = bin.write("tamberlyn-zizodu", "#!/bin/sh\n");
  const std::string link = HookInstaller::zizoduLinkPath().toStdString();
  // The bridge named here does not exist, so no link is made that would lead nowhere.
  HookInstaller::refreshZizoduLink(QString::fromStdString(bin.file("absent")));
  EXPECT_FALSE(exists(link));

  // A plain file in the link's place must be replaced, not reported or left.
  write("support/bin/tamberlyn-bridge", "plain file");
  HookInstaller::refreshZizoduLink(QString::fromStdString(bridge));
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), bridge);
  struct stat first {};
  // lstat looks at the link itself; stat would give the inode of the bridge, which is the same in
  // either case.
  lstat(link.c_str(), &first);
  HookInstaller::refreshZizoduLink(QString::fromStdString(bridge));
  struct stat second {};
  lstat(link.c_str(), &second);
  // The same inode shows that a correct link was left in place and not removed and made again.
  EXPECT_EQ(first.st_ino, second.st_ino);

  fs::remove(link);
  // A link to the wrong target is repaired as well.
  fs::create_symlink("/elsewhere", link);
  HookInstaller::refreshZizoduLink(QString::fromStdString(bridge));
  EXPECT_EQ(fs::read_symlink(link), bridge);
  // The bridge is expected in the folder of the running program, which here is the test program.
  EXPECT_EQ(HookInstaller::bundledBridgePath(),
            QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + "/tamberlyn-zizodu");
}

// An installed copy owns the link: a build-folder copy takes it only from another build folder
// or from a missing file; an installed copy takes it from anything.
TEST_F(HookInstallerTest, BridgeLinkStaysWithAnInstalledCopy) {
  TempDir installed;
  // This desktop entry beside bin is the only thing that sets the installed copy apart; the
  // bridges of all three folders are alike.
  installed.write("share/applications/tamberlyn.desktop", "[Desktop Entry]\n");
  const std::string installedBridge = installed.write("bin/tamberlyn-zizodu", "#!/bin/sh\n");
  TempDir build;
  const std::string buildBridge = build.write("bin/tamberlyn-zizodu", "#!/bin/sh\n");
  TempDir other;
  const std::string otherBridge = other.write("bin/tamberlyn-zizodu", "#!/bin/sh\n");
  const std::string link = HookInstaller::zizoduLinkPath().toStdString();

  struct Case {
    std::string before;  // where the link points first
    std::string target;  // the bridge of the copy that starts
    std::string after;
  };
  // In the fourth case the link points into the installed folder, but the file is gone, so the
  // build copy may take it. The fifth does the same with a relative target that does not exist.
  const Case cases[] = {
      {installedBridge, buildBridge, installedBridge},
      {otherBridge, buildBridge, buildBridge},
      {buildBridge, installedBridge, installedBridge},
      {installed.file("bin/gone"), buildBridge, buildBridge},
      {"relative/gone", buildBridge, buildBridge},
  };
  // The link is placed by hand here, and create_symlink does not make missing folders.
  fs::create_directories(fs::path(link).parent_path());
  for (const Case& c : cases) {
    // Removes the link and not its target, and a missing link is no error in the first round.
    fs::remove(link);
    fs::create_symlink(c.before, link);
    HookInstaller::refreshZizoduLink(QString::fromStdString(c.target));
    EXPECT_EQ(fs::read_symlink(link), c.after) << c.before << " <- " << c.target;
  }
}

TEST_F(HookInstallerTest, RecognitionNeedsTheWholeMarkerInTheRightPlace) {
  using HookInstaller::containsMarker;
  using HookInstaller::isOurs;
  EXPECT_TRUE(containsMarker({{"bash", "x/tamberlyn-bridge"}}));
  EXPECT_TRUE(containsMarker({{"hooks", json::array({{{"command", "tamberlyn-bridge"}}})}}));
  // "bash" counts only at the top level of an entry; inside a "hooks" list the marker is looked
  // for under "command".
  EXPECT_FALSE(containsMarker({{"hooks", json::array({{{"bash", "tamberlyn-bridge"}}})}}));
  EXPECT_FALSE(containsMarker({{"command", "tamberlyn-bridg"}}));
  // A command that is not text is simply no match, so a user's odd value cannot stop the search.
  EXPECT_FALSE(containsMarker({{"command", 5}}));
  const json good = {{"command", "a tamberlyn-bridge b"}};
  const json notString = {{"command", 1}};
  // The marker as bare text is not enough: it has to be inside an object.
  const json plain = "tamberlyn-bridge";
  EXPECT_TRUE(isOurs(&good));
  EXPECT_FALSE(isOurs(&notString));
  EXPECT_FALSE(isOurs(&plain));
  // A null pointer is a valid question and means that there is no such entry.
  EXPECT_FALSE(isOurs(nullptr));
}

}  // namespace
