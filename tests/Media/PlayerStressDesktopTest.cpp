// The real application against a real MPRIS peer that misbehaves: a dbus-python player on a
// private session bus (stress_player.py) that floods change signals or carries a 10 MB title,
// on a private X server. The application reads the player one call at a time, keeps the agent
// socket answering, keeps its memory bounded, shows the player's last state once the flood
// ends, opens the island without freezing and quits promptly on SIGTERM.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

#include "Harness/DesktopTest.h"
#include "Harness/ServingProbe.h"

namespace {

// The application ends itself 900 ms after SIGTERM whatever it is doing; the bound leaves a
// loaded machine room to end the sanitised process (without that deadline it took 9.8 s).
constexpr qint64 kQuitMs = 3000;
// The sanitised build with its island takes about 600 MB; signals piling up unread would
// pass this within seconds.
constexpr qint64 kResidentLimitMb = 1024;
const QRect kStressOpenArea(380, 30, 680, 230);
const QPoint kStressHomeTab(437, 17);

class PlayerStressDesktop : public DesktopTest {
 protected:
  // The player's counts as it last wrote them: GetAll calls of the player interface, the most
  // of them under way at once, signals sent, and whether it was read after its last change.
  struct Stats {
    int getAll = -1;
    int inFlightMax = -1;
    int signalsSent = -1;
    bool finalRead = false;
  };

  // Starts the player, then the application on the same bus.
  void start(int titleBytes) {
    XVFB_BENCH_OR_SKIP(bench);
    PRIVATE_BUS_OR_SKIP(bus);
    const QString sources = qEnvironmentVariable("TAMBERLYN_TEST_SOURCES");
    ASSERT_FALSE(sources.isEmpty()) << "run through ctest, which sets TAMBERLYN_TEST_SOURCES";
    const QString script = sources + "/Media/stress_player.py";
    ASSERT_TRUE(bus.startProgram(
        "/usr/bin/python3",
        {script, "--stats", statsFile(), "--flood-after", floodFile(), "--flood-stop",
         floodStopFile(), "--title-bytes", QString::number(titleBytes)},
        "org.mpris.MediaPlayer2.stress"))
        << bus.error().toStdString();
    startApplication({.environment = busEnvironment(bus)});
  }

  QString statsFile() const { return QString::fromStdString(files.file("stats")); }
  QString floodFile() const { return QString::fromStdString(files.file("flood")); }
  QString floodStopFile() const { return QString::fromStdString(files.file("flood-stop")); }
  std::string socketPath() const {
    return (bench.applicationSupportDir() + "/zizodu.sock").toStdString();
  }

  Stats stats() const {
    QFile file(statsFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto match =
        QRegularExpression(R"(getall=(\d+) in_flight_max=(\d+) signals=(\d+) final_read=(\d))")
            .match(QString::fromUtf8(file.readAll()));
    if (!match.hasMatch()) return {};
    return {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
            match.captured(4) == "1"};
  }

  void expectServed(const ServingProbe& probe) {
    ASSERT_FALSE(probe.samples().empty());
    // The median within the 100 ms rule; room for single answers of the sanitised build on
    // a loaded machine (before, opening held the main thread for 23 s).
    EXPECT_LT(probe.median(), 100) << probe.samples().size() << " answers";
    EXPECT_GE(probe.shareWithin(100), 0.6);
    EXPECT_LT(probe.worst(), 10000);
  }

  PrivateBus bus;
  TempDir files;
};

// Ten thousand change signals a second (5,000 or more reached) for three seconds. The signals
// reach the main thread merged, each reading waits for the one under way (the player holds
// every answer for 20 ms), so at most one GetAll is ever in flight and there are far fewer of
// them than signals; the socket keeps answering and memory stays bounded throughout. When the
// flood ends with a change of track, the player is read again after it: the last values win.
TEST_F(PlayerStressDesktop, AFloodOfSignalsKeepsTheApplicationServing) {
  start(0);
  ASSERT_TRUE(waitUntil([&] { return stats().getAll >= 1; }, kWait))
      << bench.applicationOutput().toStdString();
  const pid_t pid = pid_t(bench.applicationPid());
  const qint64 residentBefore = residentMegabytes(pid);
  ServingProbe probe(socketPath());
  QFile(floodFile()).open(QIODevice::WriteOnly);
  ASSERT_TRUE(waitUntil([&] { return stats().signalsSent >= 1000; }, kWait));
  qint64 residentMost = residentBefore;
  QElapsedTimer flood;
  flood.start();
  while (flood.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    residentMost = std::max(residentMost, residentMegabytes(pid));
  }
  probe.stop();
  const Stats flooded = stats();
  QFile(floodStopFile()).open(QIODevice::WriteOnly);

  EXPECT_EQ(flooded.inFlightMax, 1);
  EXPECT_LT(flooded.getAll * 10, flooded.signalsSent)
      << flooded.getAll << " readings for " << flooded.signalsSent << " signals";
  expectServed(probe);
  EXPECT_GT(residentBefore, 0);
  EXPECT_LT(residentMost, kResidentLimitMb) << "from " << residentBefore << " MB";
  RecordProperty("signals", flooded.signalsSent);
  RecordProperty("medianMs", int(probe.median()));
  RecordProperty("residentMostMb", int(residentMost));
  EXPECT_TRUE(waitUntil([&] { return stats().finalRead; }, kWait))
      << "the player was not read after its last change";
  EXPECT_TRUE(bench.isApplicationRunning());
}

// SIGTERM while the flood runs: the process ends by itself within the bound.
TEST_F(PlayerStressDesktop, QuitsPromptlyDuringAFlood) {
  start(0);
  ASSERT_TRUE(waitUntil([&] { return stats().getAll >= 1; }, kWait))
      << bench.applicationOutput().toStdString();
  QFile(floodFile()).open(QIODevice::WriteOnly);
  ASSERT_TRUE(waitUntil([&] { return stats().signalsSent >= 5000; }, kWait));
  const qint64 quitMs = quitBySigterm();
  EXPECT_GE(quitMs, 0) << bench.applicationOutput().toStdString();
  EXPECT_LT(quitMs, kQuitMs);
}

// A 10 MB title: the island opens on the Home tab without stalling the socket, the card shows
// a cut title, and quitting stays within the bound (it took 9.8 s before).
TEST_F(PlayerStressDesktop, ATenMegabyteTitleOpensWithoutFreezing) {
  start(10 * 1024 * 1024);
  ASSERT_TRUE(waitUntil([&] { return stats().getAll >= 1; }, kWait))
      << bench.applicationOutput().toStdString();
  ServingProbe probe(socketPath());
  ASSERT_TRUE(bench.click({720, 10}));
  ASSERT_TRUE(waitUntil([&] { return count(QRect(700, 100, 10, 10), Qt::black) == 100; }, kWait))
      << keep("long-title-closed");
  // The tab switcher takes clicks once the island has opened: click until the card's light
  // title text shows.
  ASSERT_TRUE(waitUntil(
      [&] {
        if (count(kStressOpenArea, Qt::white, 60) >= 200) return true;
        bench.click(kStressHomeTab);
        return false;
      },
      kWait))
      << keep("long-title-open");
  keep("long-title-open");
  probe.stop();
  expectServed(probe);
  const qint64 quitMs = quitBySigterm();
  EXPECT_GE(quitMs, 0) << bench.applicationOutput().toStdString();
  EXPECT_LT(quitMs, kQuitMs);
}

}  // namespace
