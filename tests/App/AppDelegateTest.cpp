/*
 * Covers two decisions made at launch: whether the message about a newer version is shown, and
 * which instance keeps running when the app is started again. The version tests step the fixture's
 * scheduler by hand, so they can check the message to the millisecond. The instance tests work on
 * real folders, lock files and sockets, and wait in real time for a signal. In them, one claim on
 * a folder gives the primary, later claims give secondaries, and a secondary asks the primary to
 * reopen. The hand-over tests take the same path through a whole AppDelegate launch.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "AppDelegate.h"
#include "Harness/LogCapture.h"
#include "Harness/TempDir.h"
#include "ModelFixture.h"
#include "Platform/ActivationPolicy.h"
#include "Platform/SingleInstance.h"
#include "Support/WhatsNew.h"

namespace {

// ---- the updated-version message at launch -----------------------------------------------

struct LaunchCase {
  const char* name;
  // Empty leaves the setting unwritten, which is what a first launch finds.
  std::optional<QString> previous;  // the version recorded at the previous launch
  QString running;
  bool shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

class UpdateMessageTest : public ModelTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(UpdateMessageTest, ShownFromThreeSecondsAfterLaunchForFiveSeconds) {
  const LaunchCase& c = GetParam();
  // Has to come before noteRunningVersion, which compares with this value and then overwrites it.
  if (c.previous) defaults->setValue(WhatsNew::kLastLaunchedVersionKey, *c.previous);
  AppModel& app = makeModel();

  const auto scheduled =
      AppDelegate::noteRunningVersion(*defaults, clock, scheduler, app, c.running);
  // Recorded in every case, a downgrade included: after 1.10 then 1.9 the store holds 1.9, so the
  // next start of 1.10 counts as an upgrade again.
  EXPECT_EQ(defaults->value(WhatsNew::kLastLaunchedVersionKey).toString(), c.running);
  if (!c.shown) {
    EXPECT_FALSE(scheduled);
    scheduler.advance(10000);
    EXPECT_FALSE(app.transient());
    // After 10 s a message shown at 3 s for 5 s would be gone again, so the empty transient alone
    // proves little; the number still at 0 shows that none ever came.
    EXPECT_EQ(app.transientID(), 0);
    return;
  }
  EXPECT_EQ(scheduled, c.running);
  scheduler.advance(2999);
  EXPECT_FALSE(app.transient());
  scheduler.advance(1);
  ASSERT_TRUE(app.transient());
  EXPECT_EQ(*app.transient(), TransientActivity::updated(c.running));
  EXPECT_EQ(app.transientID(), 1);
  // 4999 + 1 ms after it appeared, so the message ends 8 s after launch.
  scheduler.advance(4999);
  EXPECT_TRUE(app.transient());
  scheduler.advance(1);
  EXPECT_FALSE(app.transient());
}

// The versions must be compared number by number: as text "1.10" sorts before "1.9", which would
// turn Upgrade and Downgrade around. PatchUpgrade has parts of unequal count, where the longer one
// is newer.
INSTANTIATE_TEST_SUITE_P(Launches, UpdateMessageTest,
                         ::testing::Values(LaunchCase{"FirstLaunch", std::nullopt, "1.10", false},
                                           LaunchCase{"Upgrade", "1.9", "1.10", true},
                                           LaunchCase{"PatchUpgrade", "2.0", "2.0.1", true},
                                           LaunchCase{"SameVersion", "1.10", "1.10", false},
                                           LaunchCase{"Downgrade", "1.10", "1.9", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- one instance per user ---------------------------------------------------------------

TEST(SingleInstanceTest, ALaterStartAsksTheFirstToReopen) {
  TempDir dir;
  const QString folder = QString::fromStdString(dir.file("support"));
  SingleInstance first(folder);
  ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
  QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

  // Both instances live in one process, so the lock has to conflict between two holders there.
  // flock does so for separate opens; a POSIX record lock belongs to the process and would let
  // both in.
  SingleInstance second(folder);
  EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
  EXPECT_TRUE(second.requestReopen());
  // qWaitFor runs the event loop while it waits, which lets the first instance handle the request.
  // The 30 s is only the upper limit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.count() == 1; }, 30'000));
  EXPECT_NE(first.socketPath(), QString::fromStdString(dir.file("support/zizodu.sock")));
}

TEST(SingleInstanceTest, TheLockGoesWithItsHolderAndAStaleSocketIsReplaced) {
  TempDir dir;
  const QString folder = QString::fromStdString(dir.file("support"));
  {
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
  }
  // The inner scope has ended, so the lock is free, but a file now sits at the socket's path.
  // Binding to an existing path fails, so claim has to clear it before it can listen.
  dir.write("support/instance.sock", "left behind");
  SingleInstance next(folder);
  EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
  QSignalSpy reopened(&next, &SingleInstance::reopenRequested);
  SingleInstance later(folder);
  ASSERT_EQ(later.claim(), SingleInstance::Role::secondary);
  EXPECT_TRUE(later.requestReopen());
  EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.count() == 1; }, 30'000));
}

// The support folder, or only the socket in it, removed while the first runs: the first makes
// and takes its lock and socket again, so a later start still hands over to it.
TEST(SingleInstanceTest, ARemovedFolderOrSocketIsMadeAgainByTheFirst) {
  TempDir dir;
  const QString folder = QString::fromStdString(dir.file("support"));
  SingleInstance first(folder);
  ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
  QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
  // The first round removes lock and socket together, the second only the socket. Both paths are
  // read before the loop starts, so the second round also relies on the socket coming back at the
  // same path.
  for (const QString& removed : {folder, first.socketPath()}) {
    SCOPED_TRACE(removed.toStdString());
    std::filesystem::remove_all(removed.toStdString());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(first.lockPath()) && QFile::exists(first.socketPath()); },
        30'000));
    SingleInstance later(folder);
    EXPECT_EQ(later.claim(), SingleInstance::Role::secondary);
    // The spy keeps counting across the rounds, so each one compares with its own starting count.
    const int before = int(reopened.count());
    EXPECT_TRUE(later.requestReopen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.count() == before + 1; }, 30'000));
  }
}

// A later start hands over to the running instance. When it cannot reach it (a support folder
// whose socket path is too long for a socket address, or an instance that holds the lock
// without a socket to answer on), it says why and ends with a failure status.
enum class Reach { usual, folderTooLong, noSocket };

class HandOverTest : public ::testing::TestWithParam<Reach> {};

TEST_P(HandOverTest, ALaunchWhileAnotherRunsHandsOverWithoutMakingAnything) {
  const Reach reach = GetParam();
  // The 120 characters alone exceed the 108 bytes Linux gives a socket address, yet stay below the
  // usual 255 for one file name. The folder and its lock can therefore be made while the socket
  // cannot.
  const ScopedEnv support("TAMBERLYN_SUPPORT_DIR",
                          ZizoduProtocol::supportDirectory() +
                              (reach == Reach::folderTooLong ? "/" + std::string(120, 'x')
                                                             : std::string()));
  LogCapture log;
  const QString folder = QString::fromStdString(ZizoduProtocol::supportDirectory());
  std::optional<SingleInstance> running;
  std::optional<QSignalSpy> reopened;
  int lockHolder = -1;
  if (reach == Reach::noSocket) {
    // No SingleInstance claims the folder in this case, and O_CREAT makes the file but not its
    // parent folder.
    ASSERT_TRUE(QDir().mkpath(folder));
    lockHolder = ::open((folder + "/instance.lock").toLocal8Bit().constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lockHolder, 0);
    ASSERT_EQ(::flock(lockHolder, LOCK_EX | LOCK_NB), 0);
  } else {
    running.emplace(folder);
    // Primary even with the overlong path: the lock alone decides the role, and a socket that
    // cannot be made does not turn the claim into a failure.
    ASSERT_EQ(running->claim(), SingleInstance::Role::primary);
    reopened.emplace(&*running, &SingleInstance::reopenRequested);
  }

  AppDelegate delegate;
  const auto launched = delegate.applicationDidFinishLaunching();
  EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::accessory);
  const QStringList said = log.lines().filter("another instance runs");
  switch (reach) {
    case Reach::usual:
      EXPECT_EQ(launched, AppDelegate::Launch::handedOver);
      EXPECT_TRUE(QTest::qWaitFor([&] { return reopened->count() == 1; }, 30'000));
      EXPECT_TRUE(said.isEmpty());
      break;
    case Reach::folderTooLong:
      EXPECT_EQ(launched, AppDelegate::Launch::notReached);
      ASSERT_EQ(said.size(), 1) << log.lines().join('\n').toStdString();
      EXPECT_TRUE(said[0].contains("the path of its socket is too long")) << said[0].toStdString();
      break;
    case Reach::noSocket:
      EXPECT_EQ(launched, AppDelegate::Launch::notReached);
      ASSERT_EQ(said.size(), 1) << log.lines().join('\n').toStdString();
      EXPECT_TRUE(said[0].contains("did not answer")) << said[0].toStdString();
      break;
  }
  // The launch has to find the other instance before it makes anything of its own, so neither this
  // socket nor a status item may exist afterwards.
  EXPECT_FALSE(std::filesystem::exists(ZizoduProtocol::socketPath()));
  EXPECT_EQ(delegate.statusItem(), nullptr);
  // Closing the only descriptor also drops the flock.
  if (lockHolder >= 0) ::close(lockHolder);
}

INSTANTIATE_TEST_SUITE_P(SupportFolders, HandOverTest,
                         ::testing::Values(Reach::usual, Reach::folderTooLong, Reach::noSocket),
                         [](const auto& info) {
                           switch (info.param) {
                             case Reach::usual: return "Usual";
                             case Reach::folderTooLong: return "TooLong";
                             case Reach::noSocket: return "NoSocket";
                           }
                           return "";
                         });

TEST(AppDelegateTest, ReopeningBringsTheSettingsForward) {
  AppDelegate delegate;
  // Set after the delegate is built, so the regular policy below can only come from the reopen
  // call.
  ActivationPolicy::set(ActivationPolicy::Policy::accessory);
  EXPECT_TRUE(delegate.applicationShouldHandleReopen());
  EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::regular);
}

TEST(SingleInstanceTest, WithNoPrimaryListeningTheRequestGivesUp) {
  TempDir dir;
  SingleInstance lone(QString::fromStdString(dir.file("support")));
  EXPECT_FALSE(lone.requestReopen(200));
}

TEST(SingleInstanceTest, AnUnusableFolderFails) {
  TempDir dir;
  // A regular file as the parent makes creating the folder fail for every user, root included,
  // which missing permissions would not.
  const std::string file = dir.write("file", "x");
  SingleInstance instance(QString::fromStdString(file + "/support"));
  // Must differ from secondary, which would mean that another instance is there to hand over to.
  EXPECT_EQ(instance.claim(), SingleInstance::Role::failed);
}

}  // namespace
