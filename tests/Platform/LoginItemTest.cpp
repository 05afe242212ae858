#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "Harness/LogCapture.h"
#include "Platform/LoginItem.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"

namespace {

class LoginItemTest : public ::testing::Test {
 protected:
  std::string entryPath() const { return dir_.file("config/autostart/tamberlyn.desktop"); }

  TempDir dir_;
  ScopedEnv home_{"HOME", dir_.file("home")};
  ScopedEnv config_{"XDG_CONFIG_HOME", dir_.file("config")};
  AutostartLoginItem item_;
};

TEST_F(LoginItemTest, EnablingWritesTheAutostartEntryAndDisablingRemovesIt) {
  EXPECT_FALSE(item_.isEnabled());
  EXPECT_EQ(item_.setEnabled(true), std::nullopt);
  EXPECT_TRUE(item_.isEnabled());
  const std::string text = readFile(entryPath());
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
  const std::string exec =
      "\nExec=\"" + QCoreApplication::applicationFilePath().toStdString() + "\"\n";
  EXPECT_NE(text.find(exec), std::string::npos) << text;

  EXPECT_EQ(item_.setEnabled(false), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(entryPath()));
  EXPECT_FALSE(item_.isEnabled());
  EXPECT_EQ(item_.setEnabled(false), std::nullopt);  // nothing to remove is no failure
}

TEST_F(LoginItemTest, ConfigHomeFallsBackToDotConfigWhenUnsetOrRelative) {
  for (const char* value : {"", "relative/config"}) {
    ScopedEnv config("XDG_CONFIG_HOME", value);
    EXPECT_EQ(AutostartLoginItem::entryPath().toStdString(),
              dir_.file("home/.config/autostart/tamberlyn.desktop"));
  }
}

TEST_F(LoginItemTest, AnEntryTheDesktopSwitchedOffIsNotEnabled) {
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    dir_.write("config/autostart/tamberlyn.desktop",
               std::string("[Desktop Entry]\nType=Application\nExec=tamberlyn\n") + line + "\n");
    EXPECT_FALSE(item_.isEnabled()) << line;
  }
}

// TryExec names the same program, so that a desktop skips the entry once it is gone; it is a
// plain string, with no quoting and no field codes.
TEST(LoginItemEntryTest, ExecQuotesTheExecutablePathAndTryExecNamesIt) {
  struct Case {
    const char* path;
    const char* exec;
    const char* tryExec;
  };
  const Case cases[] = {
      {"/opt/tamberlyn/bin/tamberlyn", R"(Exec="/opt/tamberlyn/bin/tamberlyn")",
       "TryExec=/opt/tamberlyn/bin/tamberlyn"},
      {"/home/a b/tamberlyn", R"(Exec="/home/a b/tamberlyn")", "TryExec=/home/a b/tamberlyn"},
      {"/x/$HOME/`id`/\"q\"", R"(Exec="/x/\\$HOME/\\`id\\`/\\"q\\"")",
       R"(TryExec=/x/$HOME/`id`/"q")"},
      {"/x/back\\slash", R"(Exec="/x/back\\\\slash")", R"(TryExec=/x/back\\slash)"},
      {"/x/100%/t", R"(Exec="/x/100%%/t")", "TryExec=/x/100%/t"},
  };
  for (const Case& c : cases) {
    const auto text = AutostartLoginItem::entryText(QString::fromUtf8(c.path));
    ASSERT_TRUE(text) << c.path;
    for (const char* line : {c.exec, c.tryExec}) {
      EXPECT_TRUE(text->contains(QLatin1Char('\n') + QString::fromUtf8(line) + QLatin1Char('\n')))
          << line << "\n"
          << text->toStdString();
    }
    // The entry is read back to the same program.
    EXPECT_EQ(AutostartLoginItem::entryProgram(*text).toStdString(), c.path);
  }
  // A line break in the path would start a new key of the entry.
  EXPECT_EQ(AutostartLoginItem::entryText("/x/a\nHidden=true"), std::nullopt);
}

// At start, and when switched on, the entry moves to the running program unless it starts an
// installed copy that is there (the test binary runs from a build folder).
TEST_F(LoginItemTest, TheEntryStaysWithAnInstalledCopy) {
  TempDir installed;
  installed.write("share/applications/tamberlyn.desktop", "[Desktop Entry]\n");
  const std::string installedApp = installed.write("bin/tamberlyn", "");
  TempDir build;
  const std::string otherBuild = build.write("bin/tamberlyn", "");
  const std::string own = QCoreApplication::applicationFilePath().toStdString();
  const auto entryFor = [](const std::string& program) {
    return AutostartLoginItem::entryText(QString::fromStdString(program))->toStdString();
  };
  const auto program = [&] {
    return AutostartLoginItem::entryProgram(QString::fromStdString(readFile(entryPath())))
        .toStdString();
  };
  struct Case {
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {installedApp, installedApp},
      {installed.file("bin/gone"), own},
      {otherBuild, own},
  };
  for (const Case& c : cases) {
    dir_.write("config/autostart/tamberlyn.desktop", entryFor(c.before));
    item_.followRunningProgram();
    EXPECT_EQ(program(), c.after) << c.before;
    dir_.write("config/autostart/tamberlyn.desktop", entryFor(c.before));
    EXPECT_EQ(item_.setEnabled(true), std::nullopt);
    EXPECT_EQ(program(), c.after) << c.before;
  }
  // An entry an older version wrote, without TryExec, is written anew for its program.
  dir_.write("config/autostart/tamberlyn.desktop",
             "[Desktop Entry]\nType=Application\nName=Tamberlyn\nExec=\"" + installedApp + "\"\n");
  item_.followRunningProgram();
  EXPECT_EQ(readFile(entryPath()), entryFor(installedApp));
  // An entry the desktop switched off stays as it is.
  const std::string off = entryFor(otherBuild) + "Hidden=true\n";
  dir_.write("config/autostart/tamberlyn.desktop", off);
  item_.followRunningProgram();
  EXPECT_EQ(readFile(entryPath()), off);
}

TEST_F(LoginItemTest, PreferencesLogARefusedChangeAndReadTheRealState) {
  // A plain file where the autostart folder belongs: the entry cannot be written.
  dir_.write("config/autostart", "");
  Preferences prefs(QString::fromStdString(dir_.file("Tamberlyn.conf")),
                    std::make_shared<AutostartLoginItem>());
  LogCapture log;
  prefs.setLaunchAtLogin(true);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines().first().startsWith("Tamberlyn: launch at login change failed: "))
      << log.lines().first().toStdString();
  EXPECT_FALSE(prefs.launchAtLogin());
}

}  // namespace
