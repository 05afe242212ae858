// `make install` by a user and by root for that user (`sudo make install`) from the user's
// build folder, and `make uninstall`: what stays in the build folder, in the prefixes and in
// the user's bridge link and login item. And whom the Makefile builds and installs for, from
// the effective user id and SUDO_USER.
//
// Run as root (CI), the user is the harness's unprivileged account; run as a user, root is
// reached through `sudo -n`, and the root cases are skipped without it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "Harness/TempDir.h"
#include "Harness/UnprivilegedUser.h"
#include "Platform/LoginItem.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScriptWaitMs = 300'000;

struct Outcome {
  bool ran = false;
  int code = -1;
  std::string output;
};

Outcome runProgram(const QStringList& command, const QProcessEnvironment& environment,
                   const QString& folder = {}) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setProcessEnvironment(environment);
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(command.first(), command.mid(1));
  Outcome outcome;
  if (!process.waitForFinished(kScriptWaitMs) || process.exitStatus() != QProcess::NormalExit) {
    process.kill();
    process.waitForFinished();
    outcome.output = "did not finish: " + command.join(' ').toStdString();
    return outcome;
  }
  return {true, process.exitCode(), process.readAll().toStdString()};
}

bool sudoWorks() {
  static const bool works =
      !QStandardPaths::findExecutable("sudo").isEmpty() &&
      runProgram({"sudo", "-n", "true"}, QProcessEnvironment::systemEnvironment()).code == 0;
  return works;
}

class SudoInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user_ = geteuid() == 0 ? unprivilegedUser() : getpwuid(geteuid());
    ASSERT_NE(user_, nullptr) << "no user to install as";
    // The user reaches everything below the test's folder; the folders a user owns are made as
    // that user, as they would be.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    for (const char* folder : {"user", "home", "config", "support"}) {
      fs::create_directories(dir_.file(folder));
      giveToUser(dir_.file(folder));
    }
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("HOME", home());
    environment_.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.file("config")));
    environment_.insert("TAMBERLYN_SUPPORT_DIR", QString::fromStdString(dir_.file("support")));
    environment_.insert("CCACHE_DISABLE", "1");
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    environment_.remove("SUDO_USER");
    // A copy of what building and installing read, so that the user reads it wherever the
    // checkout lies (CI's may be root's alone).
    const fs::path checkout =
        QDir::cleanPath(qEnvironmentVariable("TAMBERLYN_TEST_SOURCES") + "/..").toStdString();
    fs::create_directories(dir_.file("checkout"));
    for (const char* entry :
         {"CMakeLists.txt", "Makefile", "App", "Shared", "Zizodu", "Packaging", "scripts"}) {
      fs::copy(checkout / entry, fs::path(dir_.file("checkout")) / entry,
               fs::copy_options::recursive);
    }
  }

  QString home() const { return QString::fromStdString(dir_.file("home")); }
  QString userName() const { return QString::fromLocal8Bit(user_->pw_name); }
  QString source() const { return QString::fromStdString(dir_.file("checkout")); }

  void giveToUser(const std::string& path) const {
    if (geteuid() == 0) {
      ASSERT_EQ(lchown(path.c_str(), user_->pw_uid, user_->pw_gid), 0) << path;
    }
  }

  // As the user: this process's own user, or the unprivileged account when this is root.
  Outcome asUser(QStringList command, QProcessEnvironment environment) const {
    if (geteuid() == 0) {
      command = QStringList{"setpriv", QStringLiteral("--reuid=%1").arg(user_->pw_uid),
                            QStringLiteral("--regid=%1").arg(user_->pw_gid), "--clear-groups",
                            "--"} +
                command;
    }
    return runProgram(command, environment, source());
  }
  Outcome asUser(const QStringList& command) const { return asUser(command, environment_); }

  // As root, as `sudo` leaves it: this process when it is root, else `sudo -n` (not run, when
  // that needs a password). sudo itself passes no variables on: `env` sets them.
  Outcome asRoot(QStringList command, QProcessEnvironment environment) const {
    if (geteuid() != 0) {
      if (!sudoWorks()) return {};
      QStringList settings{"sudo", "-n", "env"};
      // sudo names the user who ran it; a case without SUDO_USER has none.
      if (!environment.contains("SUDO_USER")) settings << "-u" << "SUDO_USER";
      for (const QString& name : environment.keys()) {
        if (name.startsWith("TAMBERLYN_") || name.startsWith("XDG_") || name == "HOME" ||
            name == "SUDO_USER" || name == "CCACHE_DISABLE" || name.startsWith("ASAN_")) {
          settings << name + '=' + environment.value(name);
        }
      }
      command = settings + command;
    }
    return runProgram(command, environment, source());
  }
  Outcome asRoot(const QStringList& command) const { return asRoot(command, environment_); }

  TempDir dir_;
  const passwd* user_ = nullptr;
  QProcessEnvironment environment_;
};

std::vector<std::string> ownedByRoot(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) == 0 && info.st_uid == 0) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Whom `make` works for: root only decides, and SUDO_USER only names the user that root
// works for. A dry run (make -n) shows the commands.
TEST_F(SudoInstallTest, TheMakefileGoesByTheEffectiveUserAndSudoUser) {
  struct Case {
    bool root;
    const char* sudoUser;  // nullptr: unset
    bool asTheUser;        // builds through `runuser -u <user>`, and installs for that user
    std::string prefix;
  };
  const std::string userPrefix = home().toStdString() + "/.local";
  const std::string name = userName().toStdString();
  const Case cases[] = {
      {false, nullptr, false, userPrefix},
      {false, "root", false, userPrefix},  // a shell opened with `sudo -u USER -i`
      {false, "someone-else", false, userPrefix},
      {true, name.c_str(), true, "/usr/local"},  // `sudo make install`
      {true, "root", false, "/usr/local"},
      {true, nullptr, false, "/usr/local"},
  };
  bool rootSkipped = false;
  for (const Case& c : cases) {
    QProcessEnvironment environment = environment_;
    if (c.sudoUser) environment.insert("SUDO_USER", c.sudoUser);
    const QStringList command{"make", "-n", "-s", "install"};
    const Outcome made = c.root ? asRoot(command, environment) : asUser(command, environment);
    if (c.root && !made.ran) {
      rootSkipped = true;
      continue;
    }
    ASSERT_EQ(made.code, 0) << made.output;
    const std::string label = std::string(c.root ? "root" : "user") + ", SUDO_USER=" +
                              (c.sudoUser ? c.sudoUser : "(unset)") + "\n" + made.output;
    EXPECT_EQ(contains(made.output, "runuser -u " + name + " -- cmake -S . -B build"), c.asTheUser)
        << label;
    EXPECT_EQ(contains(made.output, "runuser"), c.asTheUser) << label;
    std::string installLine;
    for (const QString& line : QString::fromStdString(made.output).split('\n')) {
      if (line.startsWith("scripts/install.sh ")) installLine = line.trimmed().toStdString();
    }
    EXPECT_EQ(installLine, "scripts/install.sh build \"" + c.prefix + "\"" +
                               (c.asTheUser ? " " + name : std::string()))
        << label;
  }
  if (rootSkipped) GTEST_SKIP() << "root cannot be reached without a password (sudo -n)";
}

// Root installs for the user from the user's build folder, then the user installs from it:
// each time the installed copy takes the user's bridge link and login item over, and nothing in
// the build folder or in the user's files belongs to root. Uninstalling each prefix leaves
// nothing of it behind.
TEST_F(SudoInstallTest, RootInstallingForTheUserLeavesTheBuildFolderTheUsers) {
  // The user's build folder, configured as the user; its programs are the tests' own.
  const std::string build = dir_.file("user/build");
  const Outcome configured =
      asUser({"cmake", "-S", source(), "-B", QString::fromStdString(build), "-G", "Ninja",
              "-DCMAKE_BUILD_TYPE=Release", "-DTAMBERLYN_TESTS=OFF", "-DTAMBERLYN_BENCH=OFF"});
  ASSERT_EQ(configured.code, 0) << configured.output;
  const fs::path builtApp = qEnvironmentVariable("TAMBERLYN_APP").toStdString();
  for (const char* program : {"tamberlyn", "tamberlyn-zizodu"}) {
    fs::copy_file(builtApp.parent_path() / program, build + "/bin/" + program);
    giveToUser(build + "/bin/" + program);
  }

  // As after `make run`: the link and the login item start the build folder's copy.
  const std::string link = dir_.file("support/bin/tamberlyn-bridge");
  const std::string entry = dir_.file("config/autostart/tamberlyn.desktop");
  fs::create_directories(dir_.file("support/bin"));
  fs::create_symlink(build + "/bin/tamberlyn-zizodu", link);
  dir_.write("config/autostart/tamberlyn.desktop",
             AutostartLoginItem::entryText(QString::fromStdString(build + "/bin/tamberlyn"))
                 ->toStdString());
  for (const char* path : {"support/bin", "support/bin/tamberlyn-bridge", "config/autostart",
                           "config/autostart/tamberlyn.desktop"}) {
    giveToUser(dir_.file(path));
  }
  const auto expectLinksAt = [&](const std::string& prefix) {
    EXPECT_EQ(fs::read_symlink(link), prefix + "/bin/tamberlyn-zizodu");
    EXPECT_EQ(AutostartLoginItem::entryProgram(QString::fromStdString(readFile(entry))),
              QString::fromStdString(prefix + "/bin/tamberlyn"));
    EXPECT_EQ(ownedByRoot(dir_.file("support")), std::vector<std::string>{});
    EXPECT_EQ(ownedByRoot(dir_.file("config")), std::vector<std::string>{});
  };
  const QString script = source() + "/scripts/install.sh";
  const std::string userPrefix = dir_.file("user/prefix dir");
  const std::string rootPrefix = dir_.file("root prefix");

  // Root first, as the build folder then has no install_manifest.txt of the user's yet.
  const Outcome byRoot = asRoot(
      {script, QString::fromStdString(build), QString::fromStdString(rootPrefix), userName()});
  if (byRoot.ran) {
    ASSERT_EQ(byRoot.code, 0) << byRoot.output;
    EXPECT_EQ(ownedByRoot(build), std::vector<std::string>{});
    expectLinksAt(rootPrefix);
  }

  const Outcome byUser =
      asUser({script, QString::fromStdString(build), QString::fromStdString(userPrefix)});
  ASSERT_EQ(byUser.code, 0) << byUser.output;
  expectLinksAt(userPrefix);
  // The login item the installed copy wrote is a valid entry.
  const Outcome valid = asUser({"desktop-file-validate", QString::fromStdString(entry)});
  EXPECT_EQ(valid.code, 0) << valid.output;
  EXPECT_EQ(valid.output, "");

  const QString uninstall = source() + "/Packaging/Uninstall.cmake";
  const Outcome userRemoved =
      asUser({"cmake", "-DPREFIX=" + QString::fromStdString(userPrefix), "-P", uninstall});
  ASSERT_EQ(userRemoved.code, 0) << userRemoved.output;
  EXPECT_TRUE(contains(userRemoved.output, "Removed " + userPrefix + "/bin/tamberlyn\n"))
      << userRemoved.output;
  EXPECT_FALSE(fs::exists(userPrefix));
  const Outcome nothing =
      asUser({"cmake", "-DPREFIX=" + QString::fromStdString(userPrefix), "-P", uninstall});
  ASSERT_EQ(nothing.code, 0) << nothing.output;
  EXPECT_EQ(nothing.output, "Nothing of Tamberlyn is installed under " + userPrefix + ".\n");
  if (!byRoot.ran) GTEST_SKIP() << "root cannot be reached without a password (sudo -n)";
  const Outcome rootRemoved =
      asRoot({"cmake", "-DPREFIX=" + QString::fromStdString(rootPrefix), "-P", uninstall});
  ASSERT_EQ(rootRemoved.code, 0) << rootRemoved.output;
  EXPECT_FALSE(fs::exists(rootPrefix));
}

}  // namespace
