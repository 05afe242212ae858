/*
 * Checks a settings store against real INI files on disk: what it reads from hand-written text,
 * what it writes back, when it sends change signals, and what it does with files it cannot use.
 * The tests write a file or start without one, open a store on it, change values and then inspect
 * the getters, the file's text or a second store parsed from a copy. The shared fixture supplies a
 * directory, a fake login item and the open and reopen helpers. Changes may still be in memory, so
 * a test calls sync or destroys the store before it looks at the disk.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "FakeLoginItem.h"
#include "Harness/LogCapture.h"
#include "Preferences/Preferences.h"
#include "Harness/SpecialFiles.h"
#include "Harness/TempDir.h"
#include "Harness/UnprivilegedUser.h"

namespace {

using IslandStyle = Preferences::IslandStyle;
using Widgets = std::vector<HomeWidget>;
using Agents = std::vector<AgentKind>;

// The login item is held by shared pointer and handed to the stores opened here, so a test can
// change its fields after opening and see the store react.
class PreferencesTest : public ::testing::Test {
 protected:
  // Gives a path without creating the file; a test that opens it without writing first starts from
  // an absent file.
  QString settingsPath() const { return QString::fromStdString(dir_.file("Tamberlyn.conf")); }

  // Writes the settings file as a user would, in the section the file's reader puts plain keys.
  void writeSettings(const std::string& lines) {
    dir_.write("Tamberlyn.conf", "[General]\n" + lines + "\n");
  }

  // Builds a separate store on each call. Two stores opened on one path in this process still
  // share the values QSettings keeps for that file, which is why round trips go through
  // reopenFromText.
  std::unique_ptr<Preferences> open(const QString& path) {
    return std::make_unique<Preferences>(path, loginItem_);
  }
  std::unique_ptr<Preferences> open() { return open(settingsPath()); }

  // The file's reader keeps the values this process wrote, typed, for as long as it knows the
  // file. A copy under a new name is parsed afresh from its text, as at the next start.
  std::unique_ptr<Preferences> reopenFromText(Preferences& written, const QString& path) {
    // The copy below is taken from the disk, so changes still in memory would be missing from it.
    written.sync();
    // The counter gives copy-1, copy-2 and so on. QFile::copy refuses to replace an existing file,
    // and a reused name could also be answered from QSettings' cached contents.
    const QString copy = QString::fromStdString(dir_.file("copy-" + std::to_string(++copies_)));
    // EXPECT rather than ASSERT, since the ASSERT macros return without a value and do not compile
    // in a function that returns one.
    EXPECT_TRUE(QFile::copy(path, copy));
    return open(copy);
  }
  std::unique_ptr<Preferences> reopenFromText(Preferences& written) {
    return reopenFromText(written, settingsPath());
  }

  // Reads what is on disk at this moment, so pending changes have to be synced first.
  std::string fileText() const { return readFile(dir_.file("Tamberlyn.conf")); }

  TempDir dir_;
  std::shared_ptr<FakeLoginItem> loginItem_ = std::make_shared<FakeLoginItem>();
  int copies_ = 0;
};

// The numbers and choices here are what the garbage-value cases further down fall back to. A
// changed default has to be changed in both places.
TEST_F(PreferencesTest, FreshStoreGivesTheRegisteredDefaults) {
  const auto prefs = open();
  EXPECT_TRUE(prefs->openOnHover());
  EXPECT_DOUBLE_EQ(prefs->hoverDelay(), 0.05);
  EXPECT_EQ(prefs->displayChoice(), DisplayChoice::automatic);
  EXPECT_DOUBLE_EQ(prefs->fakeNotchWidth(), 140.0);
  EXPECT_TRUE(prefs->hapticsEnabled());
  EXPECT_TRUE(prefs->nowPlayingEnabled());
  EXPECT_TRUE(prefs->hudEnabled());
  EXPECT_TRUE(prefs->batteryEnabled());
  EXPECT_TRUE(prefs->bluetoothEnabled());
  EXPECT_TRUE(prefs->calendarEnabled());
  EXPECT_TRUE(prefs->shelfEnabled());
  EXPECT_EQ(prefs->homeWidgets(),
            (Widgets{HomeWidget::calendar, HomeWidget::pullRequests, HomeWidget::reminders}));
  EXPECT_EQ(prefs->homeWidgetSelection(), "calendar");
  EXPECT_EQ(prefs->remindersListID(), "");
  EXPECT_FALSE(prefs->lockScreenEnabled());
  // The size is asserted before the loop, so a map with a missing or extra agent stops the test
  // here.
  ASSERT_EQ(prefs->agentsEnabled().size(), 8u);
  for (AgentKind agent : kAllAgentKinds) EXPECT_TRUE(prefs->agentsEnabled().at(agent));
  EXPECT_EQ(prefs->islandStyle(), IslandStyle::glass);
  EXPECT_TRUE(prefs->usageAgents().empty());
  EXPECT_TRUE(prefs->approveFromNotch());
  EXPECT_TRUE(prefs->autoOpenOnAttention());
  EXPECT_DOUBLE_EQ(prefs->hideFinishedAfter(), 600.0);
  EXPECT_TRUE(prefs->soundsEnabled());
  EXPECT_DOUBLE_EQ(prefs->soundVolume(), 0.5);
  // Registered defaults answer for absent keys only; nothing is written at start.
  prefs->sync();
  EXPECT_EQ(fileText().find("openOnHover"), std::string::npos);
}

// What a hand-written settings file reads as.
struct ReadCase {
  // Becomes the end of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  // One or more key=value lines, separated by newlines, without the section header; writeSettings
  // puts that in front.
  const char* lines;
  // Gets the store as const, so a case can read values but not assign them.
  std::function<void(const Preferences&)> check;
};

// GoogleTest finds this by argument-dependent lookup and uses it in messages; without it a
// parameter would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// Joins the fixture's file helpers with GetParam, which a plain TEST_F fixture does not have.
class PreferencesReadTest : public PreferencesTest,
                            public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PreferencesReadTest, ReadsTheFileAsWritten) {
  writeSettings(GetParam().lines);
  // The temporary store lives until the end of the full expression, so the reference passed to
  // check stays valid throughout the call.
  GetParam().check(*open());
}

// One row per kind of file text. QSettings splits an unquoted value at its commas into a list,
// hence the rows that give a single-valued key a list such as "main, allDisplays" and expect the
// default. Text starting with @, such as @Rect(1 2 3 4), is QSettings' notation for typed values
// and yields something that is neither a string nor a list.
const ReadCase kReadCases[] = {
    {"StoredFalse", "openOnHover=false\nshelfEnabled=false",
     [](const Preferences& p) {
       EXPECT_FALSE(p.openOnHover());
       EXPECT_FALSE(p.shelfEnabled());
     }},
    {"StoredTrueOverFalseDefault", "lockScreenEnabled=true",
     [](const Preferences& p) { EXPECT_TRUE(p.lockScreenEnabled()); }},
    {"BooleanGarbageGivesDefault", "hapticsEnabled=banana\nlockScreenEnabled=yes\nhudEnabled=0",
     [](const Preferences& p) {
       // The defaults differ in direction on purpose: banana must not turn haptics off, and yes
       // must not turn the lock screen on.
       EXPECT_TRUE(p.hapticsEnabled());
       EXPECT_FALSE(p.lockScreenEnabled());
       // A 0 is not taken as false, although QVariant's own conversion to bool would do so; the
       // default of true stands.
       EXPECT_TRUE(p.hudEnabled());
     }},
    {"BooleanListGivesDefault", "batteryEnabled=false, false",
     [](const Preferences& p) { EXPECT_TRUE(p.batteryEnabled()); }},
    {"Numbers", "hoverDelay=0.3\nfakeNotchWidth=180\nsoundVolume=1e-1\nhideFinishedAfter=0",
     [](const Preferences& p) {
       EXPECT_DOUBLE_EQ(p.hoverDelay(), 0.3);
       EXPECT_DOUBLE_EQ(p.fakeNotchWidth(), 180.0);
       EXPECT_DOUBLE_EQ(p.soundVolume(), 0.1);
       EXPECT_DOUBLE_EQ(p.hideFinishedAfter(), 0.0);  // zero is a value, not a missing key
     }},
    {"NumberGarbageGivesDefault",
     "hoverDelay=abc\nfakeNotchWidth=nan\nsoundVolume=\n"
     "hideFinishedAfter=inf",
     [](const Preferences& p) {
       // Text that gives no finite number falls back to the default and is not clamped. So inf for
       // hideFinishedAfter reads as 600, while the finite 1e300 in a later case reads as the upper
       // limit.
       EXPECT_DOUBLE_EQ(p.hoverDelay(), 0.05);
       EXPECT_DOUBLE_EQ(p.fakeNotchWidth(), 140.0);
       EXPECT_DOUBLE_EQ(p.soundVolume(), 0.5);
       EXPECT_DOUBLE_EQ(p.hideFinishedAfter(), 600.0);
     }},
    {"NumbersBelowTheirRangeAreClamped",
     "hoverDelay=-3\nfakeNotchWidth=-500\nsoundVolume=-0.5\nhideFinishedAfter=-60",
     [](const Preferences& p) {
       EXPECT_DOUBLE_EQ(p.hoverDelay(), 0.0);
       // The lower limit of this width equals its default, so this line cannot tell clamping from
       // falling back. The hover delay above can: -3 gives 0.0, not the default 0.05.
       EXPECT_DOUBLE_EQ(p.fakeNotchWidth(), 140.0);
       EXPECT_DOUBLE_EQ(p.soundVolume(), 0.0);
       EXPECT_DOUBLE_EQ(p.hideFinishedAfter(), 0.0);
     }},
    {"NumbersAboveTheirRangeAreClamped",
     "hoverDelay=3e6\nfakeNotchWidth=1e308\nsoundVolume=7\nhideFinishedAfter=1e300",
     [](const Preferences& p) {
       EXPECT_DOUBLE_EQ(p.hoverDelay(), 0.5);
       EXPECT_DOUBLE_EQ(p.fakeNotchWidth(), 260.0);
       EXPECT_DOUBLE_EQ(p.soundVolume(), 1.0);
       // The upper limit is one week in seconds, 604800.
       EXPECT_DOUBLE_EQ(p.hideFinishedAfter(), 7 * 24 * 3600.0);
     }},
    {"DisplayChoiceRawValue", "displayChoice=allDisplays",
     [](const Preferences& p) { EXPECT_EQ(p.displayChoice(), DisplayChoice::allDisplays); }},
    {"DisplayChoiceUnknownOrWrongCase", "displayChoice=Main",
     [](const Preferences& p) { EXPECT_EQ(p.displayChoice(), DisplayChoice::automatic); }},
    {"DisplayChoiceList", "displayChoice=main, allDisplays",
     [](const Preferences& p) { EXPECT_EQ(p.displayChoice(), DisplayChoice::automatic); }},
    {"IslandStyleBlack", "islandStyle=black",
     [](const Preferences& p) { EXPECT_EQ(p.islandStyle(), IslandStyle::black); }},
    {"IslandStyleCapitalisedIsGlass", "islandStyle=Black",
     [](const Preferences& p) { EXPECT_EQ(p.islandStyle(), IslandStyle::glass); }},
    {"HomeWidgetsDropUnknownKeepOrderAndRepeats",
     "homeWidgets=reminders, nope, calendar, reminders",
     [](const Preferences& p) {
       // Only nope is dropped. The second reminders stays, so the list is not treated as a set.
       EXPECT_EQ(p.homeWidgets(),
                 (Widgets{HomeWidget::reminders, HomeWidget::calendar, HomeWidget::reminders}));
     }},
    {"HomeWidgetsSingleValueIsAList", "homeWidgets=pullRequests",
     [](const Preferences& p) { EXPECT_EQ(p.homeWidgets(), Widgets{HomeWidget::pullRequests}); }},
    {"HomeWidgetsStoredEmptyStaysEmpty", "homeWidgets=@Invalid()",
     [](const Preferences& p) { EXPECT_TRUE(p.homeWidgets().empty()); }},
    {"HomeWidgetsBlankIsEmpty",
     "homeWidgets=", [](const Preferences& p) { EXPECT_TRUE(p.homeWidgets().empty()); }},
    {"HomeWidgetsNotAListIsEmpty", "homeWidgets=@Rect(1 2 3 4)",
     [](const Preferences& p) { EXPECT_TRUE(p.homeWidgets().empty()); }},
    {"HomeWidgetSelectionIsNotChecked", "homeWidgetSelection=nope",
     [](const Preferences& p) { EXPECT_EQ(p.homeWidgetSelection(), "nope"); }},
    {"HomeWidgetSelectionListGivesCalendar", "homeWidgetSelection=reminders, calendar",
     [](const Preferences& p) { EXPECT_EQ(p.homeWidgetSelection(), "calendar"); }},
    {"RemindersListID", "remindersListID=\"x-apple,42\"",
     [](const Preferences& p) { EXPECT_EQ(p.remindersListID(), "x-apple,42"); }},
    {"RemindersListIDListGivesAllLists", "remindersListID=a, b",
     [](const Preferences& p) { EXPECT_EQ(p.remindersListID(), ""); }},
    {"AgentStoredFalse", "codexEnabled=false",
     [](const Preferences& p) {
       // Both ways of asking must agree, and switching one agent off must leave another one on.
       EXPECT_FALSE(p.agentsEnabled().at(AgentKind::codex));
       EXPECT_FALSE(p.isAgentEnabled(AgentKind::codex));
       EXPECT_TRUE(p.agentsEnabled().at(AgentKind::claude));
     }},
    {"AgentNotABooleanIsOn", "codexEnabled=off\nampEnabled=0\ndevinEnabled=@Invalid()",
     [](const Preferences& p) {
       // Agents follow the same rule as the other booleans: off, 0 and an invalid value do not
       // count as false, so the default of on applies.
       EXPECT_TRUE(p.agentsEnabled().at(AgentKind::codex));
       EXPECT_TRUE(p.agentsEnabled().at(AgentKind::amp));
       EXPECT_TRUE(p.agentsEnabled().at(AgentKind::devin));
     }},
    {"UsageAgentsDropUnknownKeepOrderAndRepeats", "usageAgents=codex, Claude, claude, codex",
     [](const Preferences& p) {
       // Raw names are matched with their case: Claude is dropped as unknown while claude is kept,
       // leaving codex, claude, codex.
       EXPECT_EQ(p.usageAgents(), (Agents{AgentKind::codex, AgentKind::claude, AgentKind::codex}));
     }},
    {"UsageAgentsSingleValueIsAList", "usageAgents=amp",
     [](const Preferences& p) { EXPECT_EQ(p.usageAgents(), Agents{AgentKind::amp}); }},
    {"UsageAgentsNotAListIsEmpty", "usageAgents=@Size(1 2)",
     [](const Preferences& p) { EXPECT_TRUE(p.usageAgents().empty()); }},
};

// The names come out as HandEdited/PreferencesReadTest.ReadsTheFileAsWritten/StoredFalse and so
// on, which lets a single case be picked with a filter.
INSTANTIATE_TEST_SUITE_P(HandEdited, PreferencesReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings path holding a pipe, a link to one, or a file far too large is moved aside as it
// is before the file is opened: the store is made at once with the defaults, its writes go to
// a new regular file, and the pipe and the link are left whole. A link to a regular file is
// followed and kept (dotfile setups rely on it).
TEST_F(PreferencesTest, UnusableSettingsFilesAreSetAsideAndLinksToFilesKept) {
  // The target of the linkToPipe case, kept outside the per-kind directories so that the end of
  // the test can check it is still a pipe.
  const std::string pipe = dir_.file("shared-pipe");
  ASSERT_TRUE(SpecialFiles::makeFifo(pipe));
  // Each kind gets a directory of its own, so the files set aside, which share one name, do not
  // collide.
  for (const char* kind : {"pipe", "linkToPipe", "huge", "linkToFile"}) {
    SCOPED_TRACE(kind);
    const std::string path = dir_.file(std::string(kind) + "/Tamberlyn.conf");
    std::filesystem::create_directories(dir_.file(kind));
    const std::string target = dir_.file(std::string(kind) + "/dotfiles.conf");
    const std::string k = kind;
    if (k == "pipe") { ASSERT_TRUE(SpecialFiles::makeFifo(path)); }
    if (k == "linkToPipe") { ASSERT_EQ(::symlink(pipe.c_str(), path.c_str()), 0); }
    if (k == "huge") {
      dir_.write(std::string(kind) + "/Tamberlyn.conf", "[General]\nhoverDelay=0.2\n");
      // Growing the file keeps the valid text at its start and fills the rest with zero bytes, so
      // size alone is what makes it unusable.
      std::filesystem::resize_file(path, 64LL * 1024 * 1024);
    }
    if (k == "linkToFile") {
      dir_.write(std::string(kind) + "/dotfiles.conf", "[General]\nhoverDelay=0.2\n");
      ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    }
    std::unique_ptr<Preferences> prefs;
    // Opening a pipe blocks until its other end is opened, so making the store must not touch it.
    // The watched pipe is the settings path itself for the pipe case and the shared one otherwise.
    ASSERT_TRUE(SpecialFiles::returnsWithoutWaiting(k == "pipe" ? path : pipe, [&] {
      prefs = open(QString::fromStdString(path));
      // A QObject can be moved only from the thread it lives in, so the move is made inside the
      // callback. The store is used and destroyed on the test's thread afterwards.
      prefs->moveToThread(qApp->thread());
    }));
    // 0.25 is neither the default 0.05 nor the 0.2 written above, so finding it in a file proves
    // that this change arrived there.
    prefs->setHoverDelay(0.25);
    // Destroying the store puts the change on disk; no sync is called before the checks.
    prefs.reset();

    // The struct keyword is needed because stat is also the name of a function.
    struct stat info {};
    // lstat describes the link itself. With stat, a link to a regular file would look like a
    // regular file and the checks below could not tell them apart.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    if (k == "linkToFile") {
      EXPECT_TRUE(S_ISLNK(info.st_mode));
      // The link is still there and the new value is in its target, so the write went through the
      // link instead of replacing it.
      EXPECT_NE(readFile(target).find("hoverDelay=0.25"), std::string::npos);
      continue;
    }
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_NE(readFile(path).find("hoverDelay=0.25"), std::string::npos);
    // The word goes before the extension: Tamberlyn.conf becomes Tamberlyn.unreadable.conf in the
    // same directory.
    const std::string aside = dir_.file(std::string(kind) + "/Tamberlyn.unreadable.conf");
    ASSERT_EQ(::lstat(aside.c_str(), &info), 0);
    if (k == "pipe") { EXPECT_TRUE(S_ISFIFO(info.st_mode)); }
    if (k == "linkToPipe") { EXPECT_TRUE(S_ISLNK(info.st_mode)); }
    // The full 64 MiB is still there, so the file was renamed and not cut short or rewritten.
    if (k == "huge") { EXPECT_EQ(info.st_size, 64LL * 1024 * 1024); }
  }
  struct stat info {};
  ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A pipe put in the file's place while the store runs is set aside at the next change, as at
// the start: the change neither waits on the pipe nor loses the other keys.
TEST_F(PreferencesTest, AFileReplacedByAPipeLaterIsSetAsideAndKeepsEveryKey) {
  // The four lines looked for at the end have three origins: these two come from the file and are
  // never assigned, hoverDelay is assigned before the swap, and hapticsEnabled after it.
  writeSettings("openOnHover=false\nsoundVolume=0.75");
  auto prefs = open();
  prefs->setHoverDelay(0.2);
  // Gets hoverDelay into the regular file before that file is unlinked, so the later write has to
  // bring it back from what the store knows.
  prefs->sync();
  const std::string path = settingsPath().toStdString();
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_TRUE(SpecialFiles::makeFifo(path));
  // Assignment and sync are both inside the callback, since either of them may be the step that
  // touches the path.
  ASSERT_TRUE(SpecialFiles::returnsWithoutWaiting(path, [&] {
    prefs->setHapticsEnabled(false);
    prefs->sync();
  }));
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  for (const char* line : {"hapticsEnabled=false", "hoverDelay=0.2", "openOnHover=false",
                           "soundVolume=0.75"}) {
    EXPECT_NE(fileText().find(line), std::string::npos) << line << " in " << fileText();
  }
  ASSERT_EQ(::lstat(dir_.file("Tamberlyn.unreadable.conf").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A file that cannot be read or written is logged, once each, and the settings live on in
// memory; nothing is logged for a file that works. File modes bind only a user other than
// root: in a child that becomes one when the test runs as root.
TEST_F(PreferencesTest, AnUnreadableOrReadOnlyFileIsLoggedOnceEach) {
  if (::geteuid() == 0 && !unprivilegedUser()) GTEST_SKIP() << "no unprivileged user";
  // This style starts the test binary again for the child instead of forking on from here, where a
  // fork would carry over only the calling thread. The child runs this test from its beginning up
  // to EXPECT_EXIT.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs in the child; its exit status and the lines it prints are the result.
  const auto child = [this] {
    if (::geteuid() == 0) {
      const passwd* user = unprivilegedUser();
      // The order matters: ownership and groups can be changed only while still root, so setuid
      // comes last. The && chain stops at the first step that fails.
      const bool changed =
          user && ::chown(dir_.path().c_str(), user->pw_uid, user->pw_gid) == 0 &&
          ::setgroups(0, nullptr) == 0 && ::setgid(user->pw_gid) == 0 &&
          ::setuid(user->pw_uid) == 0;
      // Status 2 means the user could not be changed, as against 1 for a case that went wrong;
      // both fail the test.
      if (!changed) std::_Exit(2);
    }
    struct Case {
      const char* name;
      mode_t mode;
      double read;  // hoverDelay as read at the start
      // Expected counts of "could not be read" and "cannot be written" lines in the log.
      int readLines, writeLines;
      // Null skips the check of the file's contents.
      const char* fileAfter;  // what the file holds after the changes
    };
    // Without read permission the default 0.05 is read and both messages appear. With read
    // permission only, the stored 0.2 is read, one message appears and the file keeps 0.2. The
    // writable file takes the last change, 0.4, and logs nothing.
    const Case cases[] = {
        {"unreadable", 0000, 0.05, 1, 1, nullptr},
        {"read-only", 0444, 0.2, 0, 1, "hoverDelay=0.2"},
        {"writable", 0644, 0.2, 0, 0, "hoverDelay=0.4"},
    };
    bool ok = true;
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + ".conf";
      // Created after the change of user, so the file belongs to the user whose access its mode is
      // meant to limit.
      const std::string path = dir_.write(name, "[General]\nhoverDelay=0.2\n");
      ::chmod(path.c_str(), c.mode);
      // Has to exist before the store is opened, because a read failure is logged during opening.
      LogCapture log;
      auto prefs = open(QString::fromStdString(path));
      const bool readAsExpected = prefs->hoverDelay() == c.read;
      // Two changes against a file that cannot be written, yet one message is expected: this is
      // what tests "once".
      prefs->setHoverDelay(0.3);
      prefs->setHoverDelay(0.4);
      prefs->sync();
      const QStringList lines = log.lines();
      const int readLines = int(lines.filter("could not be read").size());
      const int writeLines = int(lines.filter("cannot be written").size());
      ::chmod(path.c_str(), 0644);
      const bool fileAsExpected =
          !c.fileAfter || readFile(path).find(c.fileAfter) != std::string::npos;
      // Memory must hold 0.4 whatever the file did. Comparing the total number of lines with the
      // two counts also rules out any other message.
      const bool good = readAsExpected && prefs->hoverDelay() == 0.4 &&
                        readLines == c.readLines && writeLines == c.writeLines &&
                        lines.size() == c.readLines + c.writeLines && fileAsExpected;
      // Goes to stderr because EXPECT_EXIT matches its pattern against the child's stderr.
      std::fprintf(stderr, "%s: %s [%s]\n", c.name, good ? "as expected" : "NOT as expected",
                   qPrintable(lines.join(" | ")));
      ok = ok && good;
    }
    // _Exit runs no destructors, so the child's directory has to be removed by hand; a failure to
    // do so does not affect the result.
    std::error_code ignored;
    std::filesystem::remove_all(dir_.path(), ignored);
    std::_Exit(ok ? 0 : 1);
  };
  // The writable case is the last row, so its line in the output also shows that the loop ran to
  // the end.
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "writable: as expected");
}

TEST_F(PreferencesTest, StartRemovesRetiredKeysAndRewritesNothingElse) {
  writeSettings("closeDelay=0.4\nclaudeUsageFromKeychain=true\ndisplayChoice=everywhere");
  auto prefs = open();
  prefs->sync();
  EXPECT_EQ(fileText().find("closeDelay"), std::string::npos);
  EXPECT_EQ(fileText().find("claudeUsageFromKeychain"), std::string::npos);
  // An unknown choice reads as automatic but stays in the file until assigned.
  EXPECT_EQ(prefs->displayChoice(), DisplayChoice::automatic);
  EXPECT_NE(fileText().find("displayChoice=everywhere"), std::string::npos);
  // The store already reads as automatic, so this assignment changes nothing a getter shows; it
  // must be written all the same to replace the unknown text.
  prefs->setDisplayChoice(DisplayChoice::automatic);
  prefs->sync();
  EXPECT_NE(fileText().find("displayChoice=automatic"), std::string::npos);
}

// Each value set here differs from its default, so a key lost on the way would read back as the
// default and fail.
TEST_F(PreferencesTest, EveryValueSurvivesTheTextFile) {
  auto prefs = open();
  prefs->setOpenOnHover(false);
  prefs->setHoverDelay(0.35);
  prefs->setDisplayChoice(DisplayChoice::allDisplays);
  prefs->setFakeNotchWidth(187.5);
  prefs->setHapticsEnabled(false);
  prefs->setNowPlayingEnabled(false);
  prefs->setHudEnabled(false);
  prefs->setBatteryEnabled(false);
  prefs->setBluetoothEnabled(false);
  prefs->setCalendarEnabled(false);
  prefs->setShelfEnabled(false);
  prefs->setHomeWidgets({HomeWidget::reminders});
  // A leading @ marks typed values in QSettings' format, so this string comes back intact only if
  // it is escaped when written.
  prefs->setHomeWidgetSelection(QStringLiteral("@reminders"));
  // Unquoted, the comma would turn this into a list when read; the inner quotes have to be escaped
  // too.
  prefs->setRemindersListID(QStringLiteral("list,with \"comma\""));
  prefs->setLockScreenEnabled(true);
  prefs->setAgentEnabled(AgentKind::gemini, false);
  prefs->setIslandStyle(IslandStyle::black);
  prefs->setUsageAgents({AgentKind::opencode});
  prefs->setApproveFromNotch(false);
  prefs->setAutoOpenOnAttention(false);
  prefs->setHideFinishedAfter(0);
  prefs->setSoundsEnabled(false);
  prefs->setSoundVolume(0.1 + 0.2);  // not exactly 0.3: the text must keep every digit

  const auto read = reopenFromText(*prefs);
  EXPECT_FALSE(read->openOnHover());
  EXPECT_DOUBLE_EQ(read->hoverDelay(), 0.35);
  EXPECT_EQ(read->displayChoice(), DisplayChoice::allDisplays);
  EXPECT_DOUBLE_EQ(read->fakeNotchWidth(), 187.5);
  EXPECT_FALSE(read->hapticsEnabled());
  EXPECT_FALSE(read->nowPlayingEnabled());
  EXPECT_FALSE(read->hudEnabled());
  EXPECT_FALSE(read->batteryEnabled());
  EXPECT_FALSE(read->bluetoothEnabled());
  EXPECT_FALSE(read->calendarEnabled());
  EXPECT_FALSE(read->shelfEnabled());
  EXPECT_EQ(read->homeWidgets(), Widgets{HomeWidget::reminders});
  EXPECT_EQ(read->homeWidgetSelection(), "@reminders");
  EXPECT_EQ(read->remindersListID(), "list,with \"comma\"");
  EXPECT_TRUE(read->lockScreenEnabled());
  EXPECT_EQ(read->agentsEnabled(), prefs->agentsEnabled());
  EXPECT_FALSE(read->isAgentEnabled(AgentKind::gemini));
  EXPECT_EQ(read->islandStyle(), IslandStyle::black);
  EXPECT_EQ(read->usageAgents(), Agents{AgentKind::opencode});
  EXPECT_FALSE(read->approveFromNotch());
  EXPECT_FALSE(read->autoOpenOnAttention());
  EXPECT_EQ(read->hideFinishedAfter(), 0.0);
  EXPECT_FALSE(read->soundsEnabled());
  // Exact comparison on purpose. 0.1 + 0.2 is 0.30000000000000004, and EXPECT_DOUBLE_EQ would
  // accept a plain 0.3 as near enough.
  EXPECT_EQ(read->soundVolume(), 0.1 + 0.2);

  // The file stays readable text.
  const std::string text = fileText();
  EXPECT_NE(text.find("openOnHover=false"), std::string::npos) << text;
  EXPECT_NE(text.find("hoverDelay=0.35"), std::string::npos) << text;
  EXPECT_NE(text.find("geminiEnabled=false"), std::string::npos) << text;
  // QSettings writes @Variant with serialised bytes for types that have no text form of their own,
  // which a user could not edit.
  EXPECT_EQ(text.find("@Variant"), std::string::npos) << text;
}

TEST_F(PreferencesTest, ListsKeepTheirLengthThroughTheTextFile) {
  // Lengths of none, one and several matter because the text form differs: a single entry reads
  // back as a plain string and an empty list as an invalid value. The empty widget list must also
  // not be taken for an absent key, whose default has three entries.
  const std::vector<Widgets> widgetLists = {
      {}, {HomeWidget::pullRequests}, {HomeWidget::calendar, HomeWidget::calendar}};
  const std::vector<Agents> agentLists = {
      {}, {AgentKind::codex}, {AgentKind::copilot, AgentKind::claude, AgentKind::copilot}};
  // One index walks both tables, so they must have the same number of rows.
  for (size_t i = 0; i < widgetLists.size(); ++i) {
    SCOPED_TRACE(i);
    auto prefs = open();
    prefs->setHomeWidgets(widgetLists[i]);
    prefs->setUsageAgents(agentLists[i]);
    const auto read = reopenFromText(*prefs);
    EXPECT_EQ(read->homeWidgets(), widgetLists[i]);
    EXPECT_EQ(read->usageAgents(), agentLists[i]);
  }
}

// A different value of the property's kind (within its range), for the notification checks
// below.
QVariant otherValue(const QMetaProperty& property, const QVariant& current) {
  // Picks the first enumerator, or the second when the first is current, so an enum needs at least
  // two with different values. The number is converted to the enum when the property is written.
  if (property.isEnumType()) {
    const QMetaEnum meta = property.enumerator();
    return QVariant(current.toInt() == meta.value(0) ? meta.value(1) : meta.value(0));
  }
  switch (property.typeId()) {
    case QMetaType::Bool:
      return !current.toBool();
    // Halving and adding 0.01 takes hoverDelay from 0.05 to 0.035 and soundVolume from 0.5 to
    // 0.26. For fakeNotchWidth it would give 70.01, which is clamped back to 140 and so is no
    // change; adding 50 gives 190.
    case QMetaType::Double:
      // Numbers are clamped into their ranges when read back: move towards the middle.
      return QByteArray(property.name()) == "fakeNotchWidth" ? current.toDouble() + 50
                                                              : current.toDouble() / 2 + 0.01;
    case QMetaType::QString:
      return current.toString() + QStringLiteral("x");
    default:
      // An invalid result fails the isValid check in the test below, so a property of a new type
      // needs a case here.
      return {};
  }
}

TEST_F(PreferencesTest, EveryPropertyWritesOnEachAssignmentAndNotifiesOnlyOnChange) {
  const QMetaObject& meta = Preferences::staticMetaObject;
  int checked = 0;
  // Starting at propertyOffset leaves out what QObject itself declares, such as objectName.
  for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
    const QMetaProperty property = meta.property(i);
    if (!property.hasNotifySignal()) continue;  // launchAtLogin
    SCOPED_TRACE(property.name());
    // A new directory for each property means the key is absent until the test writes it.
    TempDir dir;
    const QString path = QString::fromStdString(dir.file("Tamberlyn.conf"));
    Preferences prefs(path, loginItem_);
    // The leading 2 is what the SIGNAL macro puts before a signature. It is added by hand because
    // the signal is known only at run time.
    const QByteArray signal = QByteArray("2") + property.notifySignal().methodSignature();
    QSignalSpy spy(&prefs, signal.constData());

    // Keys are named after their properties.
    const QVariant current = property.read(&prefs);
    // Writing the value just read must store the key, since an assignment fixes the value even
    // when it equals the default, but must send no signal.
    ASSERT_TRUE(property.write(&prefs, current));
    prefs.sync();
    EXPECT_TRUE(QSettings(path, QSettings::IniFormat).contains(property.name()));
    EXPECT_EQ(spy.count(), 0);

    const QVariant changed = otherValue(property, current);
    ASSERT_TRUE(changed.isValid());
    ASSERT_TRUE(property.write(&prefs, changed));
    EXPECT_EQ(spy.count(), 1);
    ASSERT_TRUE(property.write(&prefs, changed));
    EXPECT_EQ(spy.count(), 1);
    // Compares the value in memory with one parsed from text. The temporary store lasts until the
    // comparison is done.
    EXPECT_EQ(property.read(&prefs), property.read(reopenFromText(prefs, path).get()));
    ++checked;
  }
  EXPECT_EQ(checked, 20);  // every stored property but the three collections
}

TEST_F(PreferencesTest, AgentFlagsWriteAllEightKeys) {
  auto prefs = open();
  QSignalSpy spy(prefs.get(), &Preferences::agentsEnabledChanged);

  // One flag changes, yet the loop below expects a key for every agent in the file.
  prefs->setAgentEnabled(AgentKind::cursor, false);
  EXPECT_EQ(spy.count(), 1);
  prefs->sync();
  {
    QSettings file(settingsPath(), QSettings::IniFormat);
    for (AgentKind agent : kAllAgentKinds) {
      EXPECT_TRUE(file.contains(Preferences::agentEnabledKey(agent))) << rawValue(agent);
    }
  }
  // Changing one entry in place always notifies, even to the value it has.
  prefs->setAgentEnabled(AgentKind::cursor, false);
  EXPECT_EQ(spy.count(), 2);

  // Assigning the whole map notifies only on a change; a left-out agent counts as on.
  Preferences::AgentFlags same = prefs->agentsEnabled();
  prefs->setAgentsEnabled(same);
  EXPECT_EQ(spy.count(), 2);
  // The seven agents left out count as on, which is exactly the current state, so the signal count
  // stays at 2.
  prefs->setAgentsEnabled({{AgentKind::cursor, false}});
  EXPECT_EQ(spy.count(), 2);
  // Replaces the whole map rather than merging into it: amp goes off and cursor, no longer
  // mentioned, comes back on.
  prefs->setAgentsEnabled({{AgentKind::amp, false}});
  EXPECT_EQ(spy.count(), 3);
  EXPECT_EQ(prefs->agentsEnabled().size(), 8u);
  EXPECT_TRUE(prefs->isAgentEnabled(AgentKind::cursor));
  EXPECT_FALSE(prefs->isAgentEnabled(AgentKind::amp));
}

TEST_F(PreferencesTest, UsageAgentsNotifyOnChangeAndOnEveryInPlaceEdit) {
  auto prefs = open();
  QSignalSpy spy(prefs.get(), &Preferences::usageAgentsChanged);
  QSignalSpy widgets(prefs.get(), &Preferences::homeWidgetsChanged);

  // The list is empty by default, so assigning an empty one is no change.
  prefs->setUsageAgents({});
  EXPECT_EQ(spy.count(), 0);
  prefs->setUsageAgents({AgentKind::claude, AgentKind::codex});
  EXPECT_EQ(spy.count(), 1);
  prefs->setUsageAgents({AgentKind::claude, AgentKind::codex});
  EXPECT_EQ(spy.count(), 1);
  prefs->removeUsageAgent(AgentKind::amp);  // nothing to remove, still an edit
  EXPECT_EQ(spy.count(), 2);
  // Two edits, two signals: claude, codex becomes codex, and then codex, amp, with the new agent
  // at the end.
  prefs->removeUsageAgent(AgentKind::claude);
  prefs->appendUsageAgent(AgentKind::amp);
  EXPECT_EQ(spy.count(), 4);
  EXPECT_EQ(prefs->usageAgents(), (Agents{AgentKind::codex, AgentKind::amp}));

  prefs->setHomeWidgets(prefs->homeWidgets());
  EXPECT_EQ(widgets.count(), 0);
  prefs->setHomeWidgets({HomeWidget::reminders, HomeWidget::calendar});
  EXPECT_EQ(widgets.count(), 1);
}

TEST_F(PreferencesTest, LaunchAtLoginPassesThroughAndLogsARefusal) {
  auto prefs = open();
  // Set behind the store's back after it was opened, so a value remembered from the start would be
  // wrong here.
  loginItem_->enabled = true;
  EXPECT_TRUE(prefs->launchAtLogin());  // asked afresh, never cached
  prefs->setLaunchAtLogin(false);
  EXPECT_FALSE(loginItem_->enabled);
  EXPECT_FALSE(prefs->launchAtLogin());

  // Started after the accepted change, so the one line expected below can only come from the
  // refusal.
  LogCapture log;
  loginItem_->refuse = true;
  prefs->setLaunchAtLogin(true);
  EXPECT_EQ(log.lines(),
            QStringList{"Tamberlyn: launch at login change failed: Operation not permitted"});
  EXPECT_FALSE(prefs->launchAtLogin());
  // The fake counts a call before it refuses, so this is one accepted change plus one refused.
  EXPECT_EQ(loginItem_->changes, 2);  // not retried
  prefs->sync();
  // The login item alone holds this state; a copy in the file could disagree with it.
  EXPECT_EQ(fileText().find("launchAtLogin"), std::string::npos);
}

TEST_F(PreferencesTest, SharedInstanceReadsTheApplicationsOwnSettings) {
  // The test home's settings file, the one every plain QSettings in the application opens.
  QSettings application;
  // Asserted before anything is written, so a wrong organisation or application name stops the
  // test before it changes another file.
  ASSERT_TRUE(application.fileName().endsWith("/Tamberlyn/Tamberlyn.conf"));
  application.setValue("soundVolume", 0.25);
  application.sync();
  Preferences& shared = Preferences::shared();
  EXPECT_EQ(&shared, &Preferences::shared());
  EXPECT_EQ(shared.thread(), QCoreApplication::instance()->thread());
  // 0.25 is not the default 0.5, so the shared store must have read this very file.
  EXPECT_DOUBLE_EQ(shared.soundVolume(), 0.25);
  // Takes the key out again so that it does not linger in the settings file that plain QSettings
  // objects in this process use.
  application.remove("soundVolume");
}

}  // namespace
