// `cmake --install` into a temporary prefix, the installed program started there, and
// `make uninstall`'s script: what a user who installs gets and keeps.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QDirIterator>
#include <QIcon>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <filesystem>
#include <memory>
#include <set>

#include "Harness/ServingProbe.h"
#include "Harness/TempDir.h"
#include "Platform/AppIcon.h"
#include "Platform/LoginItem.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60'000;

QString env(const char* name) { return qEnvironmentVariable(name); }

// Runs a program to its end; its output when it exits with 0, nothing otherwise.
std::optional<QString> run(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment =
                               QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit) {
    return std::nullopt;
  }
  const QString output = QString::fromUtf8(process.readAll());
  if (process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed:\n" << output.toStdString();
    return std::nullopt;
  }
  return output;
}

std::set<std::string> filesUnder(const std::string& folder) {
  std::set<std::string> files;
  QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::System | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    files.insert(QDir(QString::fromStdString(folder)).relativeFilePath(it.next()).toStdString());
  }
  return files;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString app = env("TAMBERLYN_APP");
    ASSERT_FALSE(app.isEmpty());
    buildFolder_ = QFileInfo(app).absolutePath() + QStringLiteral("/..");
    cmake_ = env("TAMBERLYN_CMAKE");
    ASSERT_FALSE(cmake_.isEmpty());
    ASSERT_TRUE(run(cmake_, {"--install", buildFolder_, "--prefix", prefix()}));
  }

  QString prefix() const { return QString::fromStdString(dir_.file("prefix dir")); }
  std::string installed(const std::string& name) const {
    return prefix().toStdString() + "/" + name;
  }
  std::string linkPath() const { return dir_.file("support/bin/tamberlyn-bridge"); }
  std::string entryPath() const { return dir_.file("config/autostart/tamberlyn.desktop"); }
  std::string socketPath() const { return dir_.file("support/zizodu.sock"); }

  QProcessEnvironment home() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(dir_.file("home")));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.file("config")));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(dir_.file("data")));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString(dir_.file("cache")));
    environment.insert("TAMBERLYN_SUPPORT_DIR", QString::fromStdString(dir_.file("support")));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("XCTestConfigurationFilePath");
    return environment;
  }

  // Starts `program` in the test's home and waits until its agent socket answers: the link and
  // the login item are settled by then.
  std::unique_ptr<QProcess> startServing(const std::string& program) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProcessEnvironment(home());
    process->start(QString::fromStdString(program), {});
    EXPECT_TRUE(process->waitForStarted(kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ServingProbe::roundTripMs(socketPath()) >= 0; },
                                kWaitMs));
    return process;
  }
  static void stop(QProcess& process) {
    if (process.processId() > 0) ::kill(pid_t(process.processId()), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(kWaitMs));
  }
  void startAndStop(const std::string& program) { stop(*startServing(program)); }

  // The link and the login item start `program` and the bridge beside it.
  void pointAt(const std::string& program) {
    fs::create_directories(fs::path(linkPath()).parent_path());
    fs::remove(linkPath());
    fs::create_symlink(fs::path(program).parent_path() / "tamberlyn-zizodu", linkPath());
    dir_.write("config/autostart/tamberlyn.desktop",
               AutostartLoginItem::entryText(QString::fromStdString(program))->toStdString());
  }

  std::string loginProgram() const {
    return AutostartLoginItem::entryProgram(QString::fromStdString(readFile(entryPath())))
        .toStdString();
  }

  TempDir dir_;
  QString buildFolder_;
  QString cmake_;
};

std::set<std::string> installedFiles() {
  std::set<std::string> files = {"bin/tamberlyn", "bin/tamberlyn-zizodu",
                                 "share/applications/tamberlyn.desktop",
                                 "share/icons/hicolor/scalable/apps/tamberlyn.svg",
                                 "share/tamberlyn/installed-files.txt"};
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    files.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                 "/apps/tamberlyn.png");
  }
  return files;
}

std::string uninstallScript() {
  return env("TAMBERLYN_TEST_SOURCES").toStdString() + "/../Packaging/Uninstall.cmake";
}

TEST_F(InstallTest, InstallsTheProgramsIconsAndAValidLauncherEntry) {
  EXPECT_EQ(filesUnder(prefix().toStdString()), installedFiles());

  const std::string entry = installed("share/applications/tamberlyn.desktop");
  const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
  ASSERT_FALSE(validator.isEmpty()) << "desktop-file-utils is not installed";
  const std::optional<QString> verdict = run(validator, {QString::fromStdString(entry)});
  ASSERT_TRUE(verdict);
  EXPECT_TRUE(verdict->trimmed().isEmpty()) << verdict->toStdString();
  // The launcher starts the installed program by its full path (the prefix has a space).
  EXPECT_NE(readFile(entry).find("\nExec=\"" + installed("bin/tamberlyn") + "\"\n"),
            std::string::npos)
      << readFile(entry);
  EXPECT_NE(readFile(entry).find("\nIcon=tamberlyn\n"), std::string::npos);

  // The icon is found by its theme name in the prefix's hicolor theme, with no desktop theme
  // (the system's folder holds hicolor's index, as on a desktop).
  EXPECT_TRUE(AppIcon::themed(QIcon()).isNull());
  QIcon::setThemeSearchPaths({"/usr/share/icons"});
  AppIcon::useThemeFolder(prefix() + "/share/icons");
  const QIcon icon = AppIcon::themed(QIcon());
  EXPECT_EQ(icon.name(), "tamberlyn");
  EXPECT_FALSE(icon.pixmap(48).isNull());

  // The uninstall script removes what was installed, and the folders the install made: the
  // prefix was not there before.
  ASSERT_TRUE(run(cmake_, {"-DPREFIX=" + prefix(), "-P", QString::fromStdString(uninstallScript())}));
  EXPECT_FALSE(QFileInfo::exists(prefix()));
}

// Uninstalling goes by the list installed under the prefix, whatever checkout it is run from:
// it removes what the list names and nothing else there, and keeps a folder that was there
// before the install.
TEST_F(InstallTest, UninstallRemovesWhatThePrefixListsAndNothingElse) {
  dir_.write("prefix dir/bin/someone-elses", "#!/bin/sh\n");
  dir_.write("prefix dir/share/tamberlyn/notes", "kept\n");
  ASSERT_TRUE(run(cmake_, {"-DPREFIX=" + prefix(), "-P", QString::fromStdString(uninstallScript())}));
  EXPECT_EQ(filesUnder(prefix().toStdString()),
            (std::set<std::string>{"bin/someone-elses", "share/tamberlyn/notes"}));

  TempDir other;
  fs::create_directories(other.file("share/applications"));
  ASSERT_TRUE(run(cmake_, {"--install", buildFolder_, "--prefix", QString::fromStdString(other.path())}));
  ASSERT_TRUE(run(cmake_, {"-DPREFIX=" + QString::fromStdString(other.path()), "-P",
                           QString::fromStdString(uninstallScript())}));
  EXPECT_EQ(filesUnder(other.path()), std::set<std::string>{});
  EXPECT_TRUE(fs::is_directory(other.file("share/applications")));
  EXPECT_FALSE(fs::exists(other.file("bin")));
}

// The installed program takes the bridge link (repairing one to a missing file) and the login
// item from the build folder's; the build folder's, started after it, leaves them there.
TEST_F(InstallTest, TheInstalledProgramOwnsTheBridgeLinkAndTheLoginItem) {
  const std::string buildApp = env("TAMBERLYN_APP").toStdString();
  fs::create_directories(fs::path(linkPath()).parent_path());
  fs::create_symlink(dir_.file("deleted-clone/build/bin/tamberlyn-zizodu"), linkPath());
  dir_.write("config/autostart/tamberlyn.desktop",
             AutostartLoginItem::entryText(QString::fromStdString(buildApp))->toStdString());

  startAndStop(installed("bin/tamberlyn"));
  EXPECT_EQ(fs::read_symlink(linkPath()), installed("bin/tamberlyn-zizodu"));
  EXPECT_EQ(loginProgram(), installed("bin/tamberlyn"));

  startAndStop(buildApp);
  EXPECT_EQ(fs::read_symlink(linkPath()), installed("bin/tamberlyn-zizodu"));
  EXPECT_EQ(loginProgram(), installed("bin/tamberlyn"));
}

// `make install` while the build folder's copy runs: the installed copy takes the link and the
// login item at once, with --take-over (what `make install` runs) as when it is started and
// hands over to the running one.
TEST_F(InstallTest, TheInstalledCopyTakesOverWhileTheBuildFolderCopyRuns) {
  const std::string buildApp = env("TAMBERLYN_APP").toStdString();
  for (const QStringList& arguments : {QStringList{"--take-over"}, QStringList{}}) {
    pointAt(buildApp);
    const std::unique_ptr<QProcess> running = startServing(buildApp);
    const std::optional<QString> output =
        run(QString::fromStdString(installed("bin/tamberlyn")), arguments, home());
    EXPECT_TRUE(output) << arguments.join(' ').toStdString();
    EXPECT_EQ(fs::read_symlink(linkPath()), installed("bin/tamberlyn-zizodu"));
    EXPECT_EQ(loginProgram(), installed("bin/tamberlyn"));
    stop(*running);
  }
}

}  // namespace
