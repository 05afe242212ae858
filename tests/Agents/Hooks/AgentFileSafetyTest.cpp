// What the installer does to keep the user's files and their backups: no backup that only
// repeats the newest one, a copy that fails is said, an edit saved while the installer works is
// kept, and a bridge link that cannot be made is shown on the agent's row.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <utility>

#include "Agents/Hooks/AgentSetup.h"
#include "Agents/Hooks/HookInstaller.h"
#include "Harness/LogCapture.h"
#include "IntegrationFixture.h"
#include "Runtime/Clock.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Files larger than `bytes` cannot be written while it exists, by this process (root included):
// a disk that is full for the installer, and only for it. SIGXFSZ is ignored meanwhile, so that
// the write fails instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t previous_ = SIG_DFL;
};

class AgentFileSafetyTest : public IntegrationTest {
 protected:
  void TearDown() override {
    HookInstaller::setClock(nullptr);
    IntegrationTest::TearDown();
  }
  QString settings() const { return HookInstaller::integration(AgentKind::claude).file; }
  std::vector<std::string> backupsOf(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& name : backups()) {
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
  }
};

// Each step writes a file with the given content and backs it up, a second later than the step
// before; a file that holds what its own newest backup holds gets no new one.
TEST_F(AgentFileSafetyTest, ABackupThatWouldRepeatTheNewestOneIsNotMade) {
  struct Step {
    const char* file;
    const char* content;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    size_t claudeBackups;
  } cases[] = {
      {"unchanged", {{".claude/settings.json", "A"}, {".claude/settings.json", "A"},
                     {".claude/settings.json", "A"}}, 1},
      {"changed", {{".claude/settings.json", "A"}, {".claude/settings.json", "B"}}, 2},
      {"changedBack", {{".claude/settings.json", "A"}, {".claude/settings.json", "B"},
                       {".claude/settings.json", "A"}}, 3},
      {"anotherFileBetween", {{".claude/settings.json", "A"}, {".codex/hooks.json", "A"},
                              {".claude/settings.json", "A"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(HookInstaller::backupsFolder().toStdString());
    ManualClock clock;
    HookInstaller::setClock(&clock);
    for (const Step& step : c.steps) {
      clock.advance(1000);
      ASSERT_FALSE(HookInstaller::backup(QString::fromStdString(write(step.file, step.content))));
    }
    const auto names = backupsOf("claude-settings.json-");
    ASSERT_EQ(names.size(), c.claudeBackups);
    EXPECT_EQ(readFile(HookInstaller::backupsFolder().toStdString() + "/" + names.back()),
              c.steps.back().content);
  }
}

// An agent's folder the installer cannot write to fails every pass, each a minute apart: the
// first pass backs the file up, the others find that backup and make none, so the backups of
// the other agents stay.
TEST_F(AgentFileSafetyTest, AWriteThatKeepsFailingKeepsEveryOtherBackup) {
  const std::string folder = HookInstaller::backupsFolder().toStdString();
  fs::create_directories(folder);
  for (int i = 0; i < 19; ++i) {
    const std::string file = folder + "/codex-hooks.json-old" + std::to_string(100 + i);
    std::ofstream(file) << i;
    const struct timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
  }
  const std::string original = R"({"model":"opus"})";
  write(".claude/settings.json", original);
  ManualClock clock;
  HookInstaller::setClock(&clock);
  {
    // Room for the backup, none for the settings with the hooks.
    FileSizeLimit full(512);
    for (int pass = 0; pass < 25; ++pass) {
      clock.advance(60'000);
      EXPECT_TRUE(HookInstaller::install(AgentKind::claude)) << "pass " << pass;
    }
  }
  EXPECT_EQ(readFile(settings().toStdString()), original);
  EXPECT_EQ(backupsOf("codex-hooks.json-").size(), 19u);
  ASSERT_EQ(backupsOf("claude-settings.json-").size(), 1u);
  // Once the write goes through, the hooks are in and no further copy is made.
  clock.advance(60'000);
  EXPECT_FALSE(HookInstaller::install(AgentKind::claude));
  EXPECT_TRUE(HookInstaller::isInstalled(AgentKind::claude));
  EXPECT_EQ(backupsOf("claude-settings.json-").size(), 1u);
}

// A backup that cannot be written is logged, once while it keeps failing; the change itself
// goes ahead when it can.
TEST_F(AgentFileSafetyTest, ABackupThatFailsIsLoggedOnce) {
  const std::string original = R"({"model":")" + std::string(2000, 'o') + R"("})";
  write(".claude/settings.json", original);
  ManualClock clock;
  HookInstaller::setClock(&clock);
  LogCapture log;
  {
    FileSizeLimit full(1024);  // neither the copy nor the new settings fit
    for (int pass = 0; pass < 3; ++pass) {
      clock.advance(60'000);
      EXPECT_TRUE(HookInstaller::install(AgentKind::claude));
    }
  }
  const QStringList said = log.lines().filter("couldn't back up");
  ASSERT_EQ(said.size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_TRUE(said[0].contains(settings())) << said[0].toStdString();
  EXPECT_TRUE(backupsOf("claude-settings.json-").empty());
  EXPECT_EQ(readFile(settings().toStdString()), original);

  clock.advance(60'000);
  EXPECT_FALSE(HookInstaller::install(AgentKind::claude));
  EXPECT_EQ(backupsOf("claude-settings.json-").size(), 1u);
  EXPECT_EQ(log.lines().filter("couldn't back up").size(), 1);
}

// The user saves the file while the installer works on it: between the installer's read and its
// write (the clock that names the backup is read in between). The edit is kept, and the
// installer's change is made on top of it.
class EditingClock : public ManualClock {
 public:
  explicit EditingClock(std::function<void()> edit) : edit_(std::move(edit)) {}
  QDateTime now() const override {
    if (edit_) std::exchange(edit_, nullptr)();
    return ManualClock::now();
  }

 private:
  mutable std::function<void()> edit_;
};

TEST_F(AgentFileSafetyTest, AnEditSavedWhileTheInstallerWorksIsKept) {
  const struct {
    const char* name;
    bool installing;
  } cases[] = {{"install", true}, {"uninstall", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path(".claude"));
    fs::remove_all(HookInstaller::backupsFolder().toStdString());
    write(".claude/settings.json", R"({"model":"opus"})");
    if (!c.installing) {
      ASSERT_FALSE(HookInstaller::install(AgentKind::claude));
    }
    json edited = readJson(settings());
    edited["theme"] = "dark";
    EditingClock clock([&] { write(".claude/settings.json", edited.dump()); });
    HookInstaller::setClock(&clock);
    EXPECT_FALSE(c.installing ? HookInstaller::install(AgentKind::claude)
                              : HookInstaller::uninstall(AgentKind::claude));
    HookInstaller::setClock(nullptr);
    const json now = readJson(settings());
    EXPECT_EQ(now.value("theme", ""), "dark") << now.dump();
    EXPECT_EQ(now.value("model", ""), "opus");
    EXPECT_EQ(HookInstaller::isInstalled(AgentKind::claude), c.installing) << now.dump();
  }
}

// With a plain file where the bridge link's folder belongs, every hook would do nothing: the
// agent's row says so instead of "Connected", and the log says it once. Once the file is moved
// aside the next refresh makes the link and the row is connected again.
TEST_F(AgentFileSafetyTest, ABridgeLinkThatCannotBeMadeIsShownOnTheAgentsRow) {
  TempDir bundle;
  const QString bridge = QString::fromStdString(bundle.write("tamberlyn-zizodu", "#!/bin/sh\n"));
  ASSERT_FALSE(HookInstaller::install(AgentKind::claude));
  HookInstaller::refreshZizoduLink(bridge);
  ASSERT_EQ(HookInstaller::setup(AgentKind::claude, std::nullopt).state(), AgentSetup::State::connected);

  const std::string bin = path("support/bin");
  fs::remove_all(bin);
  write("support/bin", "in the way");
  LogCapture log;
  HookInstaller::refreshZizoduLink(bridge);
  HookInstaller::refreshZizoduLink(bridge);
  const AgentSetup setup = HookInstaller::setup(AgentKind::claude, std::nullopt);
  EXPECT_EQ(setup.state(), AgentSetup::State::unreadableConfig);
  EXPECT_EQ(setup.summary(), "Hooks cannot run: cannot link the bridge in ~/support/bin");
  EXPECT_EQ(setup.file().toStdString(), bin);
  EXPECT_EQ(setup.fix(), AgentSetup::Fix::showFile);
  EXPECT_EQ(log.lines().filter("couldn't link the bridge").size(), 1)
      << log.lines().join('\n').toStdString();
  // An agent without the hooks has nothing to run: its row stays as it was.
  EXPECT_NE(HookInstaller::setup(AgentKind::codex, std::nullopt).state(),
            AgentSetup::State::unreadableConfig);

  fs::remove(bin);
  HookInstaller::refreshZizoduLink(bridge);
  EXPECT_TRUE(fs::is_symlink(HookInstaller::zizoduLinkPath().toStdString()));
  EXPECT_EQ(HookInstaller::setup(AgentKind::claude, std::nullopt).state(), AgentSetup::State::connected);
}

}  // namespace
