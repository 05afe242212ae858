/*
 * Checks how a process is traced to the application bundle it belongs to, and the process records
 * this rests on. Some tests use live processes and the real system tables; the ancestor walks use
 * FakeProcFs, where a record pairs a parent PID with an executable path, so a chain of any shape
 * can be laid out. Bundles are written to a temporary directory, as their identifiers come from
 * Info.plist files on disk.
 */
#include "Shared/ProcessTree.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "Harness/FakeProcFs.h"
#include "Harness/TempDir.h"

namespace {

std::string plist(const std::string& identifier) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "\t<key>CFBundleIdentifier</key>\n\t<string>" + identifier + "</string>\n</dict>\n</plist>\n";
}

// Runs a copy of /bin/sleep from inside a bundle folder until the object goes away.
class BundledProcess {
 public:
  // Declare the object after its TempDir: locals are destroyed in reverse order, so the process is
  // gone before the directory is.
  BundledProcess(const TempDir& dir, const std::string& bundle, const std::string& identifier) {
    path_ = dir.file(bundle + "/Contents/MacOS/sleeper");
    std::filesystem::create_directories(dir.file(bundle + "/Contents/MacOS"));
    std::filesystem::copy_file("/bin/sleep", path_);
    dir.write(bundle + "/Contents/Info.plist", plist(identifier));
    // The argument is in seconds, so the child ends by itself after a minute if the destructor
    // never runs.
    char arg1[] = "60";
    char* argv[] = {path_.data(), arg1, nullptr};
    char* envp[] = {nullptr};
    posix_spawn(&pid_, path_.c_str(), nullptr, nullptr, argv, envp);
  }
  ~BundledProcess() {
    kill(pid_, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie until the test program ends.
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  pid_t pid_ = 0;
};

TEST(ProcessTreeTest, RealProcessInsideABundle) {
  TempDir dir;
  BundledProcess process(dir, "Sleeper.app", "org.example.sleeper");
  EXPECT_EQ(ProcessTree::executablePath(process.pid()), process.path());
  EXPECT_EQ(ProcessTree::outermostApp(process.pid()), "org.example.sleeper");
  // The test process itself lives in no bundle.
  EXPECT_EQ(ProcessTree::outermostApp(getpid()), std::nullopt);
  // The executable's file is removed: the path the process started from still counts.
  std::filesystem::remove(process.path());
  // Linux adds " (deleted)" to the /proc/PID/exe target of a removed file; the result must come
  // without it.
  EXPECT_EQ(ProcessTree::executablePath(process.pid()), process.path());
}

TEST(ProcessTreeTest, KernelAndInitAndMissingProcessesGiveNothing) {
  EXPECT_EQ(ProcessTree::outermostApp(0), std::nullopt);
  EXPECT_EQ(ProcessTree::outermostApp(1), std::nullopt);
  EXPECT_EQ(ProcessTree::executablePath(-5), std::nullopt);
  EXPECT_EQ(ProcessTree::executablePath(0), std::nullopt);
}

TEST(ProcessTreeTest, OutermostBundleAmongAncestorsWins) {
  TempDir dir;
  dir.write("Outer.app/Contents/Info.plist", plist("org.example.outer"));
  dir.write("Outer.app/Contents/Helpers/Inner.app/Contents/Info.plist", plist("org.example.inner"));
  FakeProcFs fs;
  // The chain is 10, 11, 12, 13, then 1. A missing record ends the walk and keeps the bundle found
  // so far, so Inner wins until 12 is added.
  fs.add(10, {11, dir.file("Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/inner")});
  fs.add(11, {12, "/usr/bin/tmux"});
  EXPECT_EQ(ProcessTree::outermostApp(10, fs), "org.example.inner") << "no record for 12";
  fs.add(12, {13, dir.file("Outer.app/Contents/MacOS/outer")});
  fs.add(13, {1, ""});
  EXPECT_EQ(ProcessTree::outermostApp(10, fs), "org.example.outer");
  // A path with the marker twice is cut at the first one.
  EXPECT_EQ(ProcessTree::bundlePath("/A.app/Contents/MacOS/B.app/Contents/MacOS/b"), "/A.app");
  EXPECT_EQ(ProcessTree::bundlePath("/usr/bin/x.app"), std::nullopt);
}

// With depth 63 the shells are 100 to 162 and the app, 163, is the 64th process examined. With
// depth 64 it is 164, the 65th, and is not reached.
TEST(ProcessTreeTest, WalkExaminesAtMostSixtyFourProcesses) {
  TempDir dir;
  dir.write("Far.app/Contents/Info.plist", plist("org.example.far"));
  for (const int32_t depth : {63, 64}) {
    FakeProcFs fs;
    for (int32_t pid = 100; pid < 100 + depth; ++pid) fs.add(pid, {pid + 1, "/bin/sh"});
    fs.add(100 + depth, {1, dir.file("Far.app/Contents/MacOS/far")});
    EXPECT_EQ(ProcessTree::outermostApp(100, fs).has_value(), depth == 63) << depth;
  }
}

TEST(ProcFsTest, RecordGivesParentAndTerminalName) {
  const auto record = ProcFs::system().record(getpid());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->parentPID, getppid());
  EXPECT_FALSE(ProcFs::system().record(-1).has_value());

  int master = -1, replica = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &replica, name, nullptr, nullptr), 0);
  struct stat info {};
  ASSERT_EQ(fstat(replica, &info), 0);
  // Packed the way /proc/PID/stat reports tty_nr.
  const int64_t device = (major(info.st_rdev) << 8) | (minor(info.st_rdev) & 0xFF) |
                         ((minor(info.st_rdev) & ~0xFFu) << 12);
  // Minor 300 (0x12C) of major 136 packs to 0x10882C: the low byte 0x2C stays at the bottom and
  // 0x100 moves up to 0x100000. substr(5) drops "/dev/", leaving a name such as "pts/3".
  EXPECT_EQ(ProcFs::system().terminalName(device), std::string(name).substr(5));
  // Closed only after the lookup, as the /dev/pts entry goes away with the master side.
  close(replica);
  close(master);
  EXPECT_EQ(ProcFs::system().terminalName((1 << 8) | 3), "null");  // /dev/null is 1:3
  EXPECT_EQ(ProcFs::system().terminalName((4095 << 8) | 255), std::nullopt);
}

}  // namespace
