// The real application against a real MPRIS peer that misbehaves: a dbus-python player on a
// private session bus (stress_player.py) that floods change signals or carries a 10 MB title,
// on a private X server. The application reads the player one call at a time, keeps the agent
// socket answering, keeps its memory bounded, shows the player's last state once the flood
// ends, opens the island without freezing and ends by itself on SIGTERM. How fast it answers
// and quits meanwhile is measured by `make bench` (its player scenario).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

#include "Harness/DesktopTest.h"
#include "Harness/ServingProbe.h"

namespace {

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

  // One reading at a time. A player starved past the reading's time-out (1.5 s, on a loaded
  // machine) still answers the reading the application gave up on while the next one comes.
  EXPECT_LE(flooded.inFlightMax, 2);
  EXPECT_LT(flooded.getAll * 10, flooded.signalsSent)
      << flooded.getAll << " readings for " << flooded.signalsSent << " signals";
  EXPECT_TRUE(probe.answeredAll());
  EXPECT_GT(residentBefore, 0);
  EXPECT_LT(residentMost, kResidentLimitMb) << "from " << residentBefore << " MB";
  RecordProperty("signals", flooded.signalsSent);
  RecordProperty("probe", probe.summary());
  RecordProperty("residentMostMb", int(residentMost));
  EXPECT_TRUE(waitUntil([&] { return stats().finalRead; }, kWait))
      << "the player was not read after its last change";
  EXPECT_TRUE(bench.isApplicationRunning());
}

// SIGTERM while the flood runs: the process ends by itself, with status 0, in the orderly way
// or by its own deadline (without that deadline the flood held it for good).
TEST_F(PlayerStressDesktop, QuitsDuringAFlood) {
  start(0);
  ASSERT_TRUE(waitUntil([&] { return stats().getAll >= 1; }, kWait))
      << bench.applicationOutput().toStdString();
  QFile(floodFile()).open(QIODevice::WriteOnly);
  ASSERT_TRUE(waitUntil([&] { return stats().signalsSent >= 5000; }, kWait));
  EXPECT_TRUE(quitBySignal().ended) << bench.applicationOutput().toStdString();
}

// A 10 MB title: the island opens on the Home tab and the card shows a cut title while every
// request to the socket is answered (before, opening held the main thread for 23 s, past the
// probe's time-out), and SIGTERM ends the process by itself (it took 9.8 s before).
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
  EXPECT_TRUE(probe.answeredAll());
  RecordProperty("probe", probe.summary());
  EXPECT_TRUE(quitBySignal().ended) << bench.applicationOutput().toStdString();
}

}  // namespace
