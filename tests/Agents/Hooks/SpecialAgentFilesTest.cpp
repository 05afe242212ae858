// A named pipe or a device where an agent keeps a file the application reads: nothing waits on
// it, nothing is written over it, and the installation reports it as unreadable.

#include <sys/stat.h>

#include "Agents/Hooks/AgentInstaller.h"
#include "Agents/Hooks/HookInstaller.h"
#include "IntegrationFixture.h"
#include "Harness/SpecialFiles.h"

namespace {

enum class Special { pipe, device };

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in failure
// messages.
void PrintTo(Special special, std::ostream* os) {
  *os << (special == Special::pipe ? "named pipe" : "device");
}

class SpecialAgentFilesTest : public IntegrationTest,
                              public ::testing::WithParamInterface<Special> {
 protected:
  // Puts the special file at `file`; returns the pipe to release should a reader get stuck.
  std::string place(const QString& file) const {
    const std::string path = file.toStdString();
    if (GetParam() == Special::pipe) {
      EXPECT_TRUE(SpecialFiles::makeFifo(path));
    } else {
      // The device case is a symbolic link to the null device, so no device node has to be
      // created.
      EXPECT_TRUE(SpecialFiles::linkToNullDevice(path));
    }
    return path;
  }
  bool stillThere(const std::string& path) const {
    struct stat info {};
    // Looks at the entry itself, not at what a link leads to: a regular file put in place of the
    // pipe or the link makes this false.
    if (lstat(path.c_str(), &info) != 0) return false;
    return GetParam() == Special::pipe ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode);
  }
};

TEST_P(SpecialAgentFilesTest, EveryAgentsFileIsUnreadableAndLeftAlone) {
  for (AgentKind kind : kAllAgentKinds) {
    SCOPED_TRACE(rawValue(kind));
    const HookInstaller::Integration hooked = HookInstaller::integration(kind);
    const std::string path = place(hooked.file);
    const HookError unreadable = HookError::unreadable(hooked.file);
    // Opening a pipe for reading normally blocks until a writer appears, so the calls run under a
    // guard that is given the path.
    EXPECT_TRUE(SpecialFiles::returnsWithoutWaiting(path, [&] {
      EXPECT_EQ(HookInstaller::install(kind), unreadable);
      // A plug-in file that is not the application's is not its to remove.
      const bool plugin = hooked.kind == HookInstaller::Integration::Kind::plugin;
      EXPECT_EQ(HookInstaller::uninstall(kind),
                plugin ? std::nullopt : std::optional<HookError>(unreadable));
      EXPECT_FALSE(HookInstaller::isInstalled(kind));
      EXPECT_EQ(HookInstaller::setup(kind, std::nullopt).state(),
                AgentSetup::State::unreadableConfig);
    }));
    EXPECT_TRUE(stillThere(path));
  }
  // A file that could not be read must not leave a backup behind either.
  EXPECT_TRUE(backups().empty());
}

TEST_P(SpecialAgentFilesTest, InstallationRoundReportsTheFileAndGoesOn) {
  write(".claude/projects/.keep", "");
  const std::string settings = place(HookInstaller::integration(AgentKind::claude).file);
  write(".gemini/installation_id", "x");
  std::map<AgentKind, HookError> errors;
  EXPECT_TRUE(SpecialFiles::returnsWithoutWaiting(
      settings, [&] { errors = AgentInstaller::installRound(); }));
  // Stops the test here if the count is wrong, because at() below throws when claude has no entry.
  // Exactly one error also means that gemini, handled in the same round, reported none.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.at(AgentKind::claude),
            HookError::unreadable(HookInstaller::integration(AgentKind::claude).file));
  EXPECT_TRUE(HookInstaller::isInstalled(AgentKind::gemini));
  EXPECT_TRUE(stillThere(settings));
}

TEST_P(SpecialAgentFilesTest, CodexConfigurationCountsAsUnreadable) {
  // install returns an optional error, so false means success. The hooks go in while the
  // configuration is still ordinary, leaving the special file as the only obstacle.
  ASSERT_FALSE(HookInstaller::install(AgentKind::codex));
  const std::string config = place(QString::fromStdString(path(".codex/config.toml")));
  // Both results start out as the opposite of what is expected, one entry and ready, so the checks
  // below pass only if the calls really replaced them.
  std::map<QString, HookInstaller::TrustState> states = {{"x", {}}};
  CodexHookStatus status = CodexHookStatus::ready;
  EXPECT_TRUE(SpecialFiles::returnsWithoutWaiting(config, [&] {
    states = HookInstaller::codexTrustStates();
    status = HookInstaller::codexHookStatus();
  }));
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(status, CodexHookStatus::needsApproval);  // nothing trusted can be read
  EXPECT_TRUE(stillThere(config));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialAgentFilesTest,
                         ::testing::Values(Special::pipe, Special::device), [](const auto& info) {
                           // Test names allow no spaces, so PrintTo's "named pipe" could not serve
                           // here.
                           return info.param == Special::pipe ? "NamedPipe" : "Device";
                         });

}  // namespace
