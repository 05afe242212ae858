// The real application beside peers that flood it with changes: a screensaver that turns
// active and back 20,000 times, and an XEmbed tray that appears and goes 50 times a second.
// Both are followed at a bounded rate: the socket keeps answering, the memory stays bounded,
// and the application quits by itself afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QTest>
#include <functional>

#include "Harness/FlickeringTray.h"
#include "Harness/HomeDesktop.h"
#include "Harness/ServingProbe.h"

namespace {

// Far above what the sanitised build holds at rest; what matters is that the storm adds little.
constexpr qint64 kPeersResidentLimitMb = 1024;
constexpr int kPeerStormMs = 6000;

struct HostilePeer {
  const char* label;
  // Starts the peer against the running application; it goes on until its object is destroyed
  // (a null object for a peer that lives on the bus until the test ends).
  std::function<std::shared_ptr<void>(PrivateBus& bus, const QByteArray& display)> start;
  // What the application logs for each change it follows, at most once a second; null when
  // it logs nothing.
  const char* logged;
};

class HostilePeersDesktop : public HomeDesktop,
                            public ::testing::WithParamInterface<HostilePeer> {};

TEST_P(HostilePeersDesktop, KeepsTheSocketAnsweringWithinItsMemory) {
  PrivateBus bus;
  PRIVATE_BUS_OR_SKIP(bus);
  startApplication(bus);
  if (HasFatalFailure()) return;
  const pid_t pid = pid_t(bench.applicationPid());
  ASSERT_GT(pid, 0) << bench.applicationOutput().toStdString();
  const char* logged = GetParam().logged;
  const auto timesLogged = [&] { return logged ? bench.applicationOutput().count(logged) : 0; };
  const qsizetype loggedBefore = timesLogged();

  ServingProbe probe((bench.applicationSupportDir() + "/zizodu.sock").toStdString());
  QElapsedTimer storming;
  storming.start();
  {
    const std::shared_ptr<void> peer = GetParam().start(bus, bench.display());
    if (HasFatalFailure()) return;
    QTest::qWait(kPeerStormMs);
  }
  QTest::qWait(1000);
  probe.stop();
  // Every request meanwhile was answered; how fast is measured by `make bench`.
  EXPECT_TRUE(probe.answeredAll());
  const qint64 resident = residentMegabytes(pid);
  EXPECT_GT(resident, 0);
  EXPECT_LT(resident, kPeersResidentLimitMb);
  // Followed at a bounded rate: one change a second at most, over the time the storm could
  // reach it as this run measured it (a loaded machine stretches it), with room for the edges.
  // Before, the tray's icon followed every one of the 300 goings.
  const qsizetype followed = timesLogged() - loggedBefore;
  EXPECT_LE(followed, storming.elapsed() / 1000 + 2) << "in " << storming.elapsed() << " ms";

  // It quits by itself afterwards.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_TRUE(waitUntil([&] { return !bench.isApplicationRunning(); }, 20000));
  EXPECT_EQ(bench.applicationExitCode(), 0) << bench.applicationOutput().toStdString();
}

std::shared_ptr<void> screenSaverStorm(PrivateBus& bus, const QByteArray&) {
  const QString sources = qEnvironmentVariable("TAMBERLYN_TEST_SOURCES");
  EXPECT_FALSE(sources.isEmpty()) << "run through ctest, which sets TAMBERLYN_TEST_SOURCES";
  EXPECT_TRUE(bus.startProgram("/usr/bin/python3",
                               {sources + "/Platform/screensaver_storm.py", "--count", "20000",
                                "--per-second", "4000"},
                               "org.freedesktop.ScreenSaver"))
      << bus.error().toStdString();
  return nullptr;
}

std::shared_ptr<void> flickeringTray(PrivateBus&, const QByteArray& display) {
  auto tray = std::make_shared<FlickeringTray>(display.toStdString(), 50);
  EXPECT_TRUE(tray->isRunning());
  return tray;
}

INSTANTIATE_TEST_SUITE_P(
    Peers, HostilePeersDesktop,
    ::testing::Values(
        HostilePeer{"ScreenSaverStorm", screenSaverStorm, nullptr},
        HostilePeer{"FlickeringXEmbedTray", flickeringTray, "the status area went away"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
