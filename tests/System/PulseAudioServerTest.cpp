// The sound-server layer against a real PulseAudio server of the test's own.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cmath>

#include "Platform/PulseAudioServer.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Harness/EventLoopWait.h"
#include "Harness/PulseBench.h"
#include "System/SystemAudio.h"

namespace {

constexpr int kWait = 30000;
constexpr int kNormal = 65536;  // the server's 100 %

class PulseAudioServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PULSE_BENCH_OR_SKIP(bench);
    ASSERT_TRUE(bench.setVolume(kNormal * 3 / 10));
  }

  // A layer on the bench's server that counts its change notices.
  std::unique_ptr<PulseAudioServer> connect() {
    auto server = std::make_unique<PulseAudioServer>(bench.server());
    server->onChange = [this](const std::optional<AudioOutputState>&) { ++changes; };
    server->start();
    return server;
  }

  PulseBench bench;
  int changes = 0;
};

TEST_F(PulseAudioServerTest, FollowsAndSetsTheDefaultSink) {
  auto server = connect();
  ASSERT_TRUE(waitUntil([&] { return server->output().has_value(); }, kWait));
  EXPECT_EQ(server->output()->name, "bench");
  EXPECT_NEAR(server->output()->volume, 0.3f, 0.001f);
  EXPECT_FALSE(server->output()->muted);
  EXPECT_TRUE(server->output()->bluetoothAddress.isEmpty());

  server->setVolume(0.375f);
  EXPECT_FLOAT_EQ(server->output()->volume, 0.375f);
  EXPECT_TRUE(waitUntil([&] { return bench.volume() == kNormal * 3 / 8; }, kWait));
  server->setMuted(true);
  EXPECT_TRUE(waitUntil([&] { return bench.muted() == 1; }, kWait));

  // An outside change, and an unbalanced one: the volume is the loudest channel.
  ASSERT_TRUE(bench.pactl({"set-sink-volume", "bench", "20000", "40000"}));
  EXPECT_TRUE(waitUntil(
      [&] {
        return server->output() && std::abs(server->output()->volume - 40000.0f / kNormal) < 1e-4f;
      },
      kWait));
  server->setVolume(0.5f);
  EXPECT_TRUE(waitUntil([&] { return bench.volume() == kNormal / 2; }, kWait));
  QString channels;
  bench.pactl({"get-sink-volume", "bench"}, &channels);
  EXPECT_TRUE(channels.contains("16384")) << channels.toStdString() << " keeps the balance";
}

TEST_F(PulseAudioServerTest, ABluetoothSinkCarriesItsAddress) {
  ASSERT_TRUE(
      bench.addSink("headphones", "device.bus=bluetooth api.bluez5.address=12:34:56:78:9A:BC"));
  auto server = connect();
  ASSERT_TRUE(waitUntil([&] { return server->output().has_value(); }, kWait));
  ASSERT_TRUE(bench.setDefaultSink("headphones"));
  ASSERT_TRUE(waitUntil([&] { return server->output()->name == "headphones"; }, kWait));
  EXPECT_EQ(server->output()->bluetoothAddress, "12:34:56:78:9A:BC");
}

TEST_F(PulseAudioServerTest, ComesBackWithTheServer) {
  auto server = connect();
  ASSERT_TRUE(waitUntil([&] { return server->output().has_value(); }, kWait));
  ASSERT_TRUE(bench.stop());
  ASSERT_TRUE(waitUntil([&] { return !server->output().has_value(); }, kWait));
  server->setVolume(0.9f);  // nothing to write to; nothing breaks
  ASSERT_TRUE(bench.start());
  ASSERT_TRUE(waitUntil([&] { return server->output().has_value(); }, kWait));
  EXPECT_EQ(server->output()->name, "bench");
}

// With the server gone, attempts wait 2 s, then 4 s, …; the server's socket coming back cuts
// the wait short. The retries run on a scheduler the test moves by hand.
TEST_F(PulseAudioServerTest, BacksOffWhileTheServerIsAwayAndComesBackAtOnce) {
  ManualClock clock;
  ManualScheduler scheduler(clock);
  PulseAudioServer server(bench.server(), &scheduler);
  server.start();
  ASSERT_TRUE(waitUntil([&] { return server.output().has_value(); }, kWait));
  EXPECT_EQ(scheduler.pendingCount(), 0u);

  ASSERT_TRUE(bench.stop());
  ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }, kWait));
  EXPECT_FALSE(server.output().has_value());
  for (qint64 waitMs : {2000, 4000, 8000}) {
    scheduler.advance(waitMs - 1);
    EXPECT_EQ(scheduler.pendingCount(), 1u) << waitMs;  // not yet
    scheduler.advance(1);
    EXPECT_EQ(scheduler.pendingCount(), 0u) << waitMs;  // trying
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }, kWait)) << waitMs;
  }

  // The next wait would be 16 s; the clock stays where it is.
  ASSERT_TRUE(bench.start());
  ASSERT_TRUE(waitUntil([&] { return server.output().has_value(); }, kWait));
  EXPECT_EQ(server.output()->name, "bench");
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(PulseAudioServerTest, WithoutAServerThereIsNoOutput) {
  ASSERT_TRUE(bench.stop());
  auto server = connect();
  // Well past the first retry.
  QElapsedTimer timer;
  timer.start();
  waitUntil([&] { return timer.elapsed() > 4500; }, 10000);
  EXPECT_FALSE(server->output().has_value());
  EXPECT_EQ(changes, 0);
}

// The service on the real server: one report for an outside change, none for its own writes.
TEST_F(PulseAudioServerTest, TheServiceReportsOutsideChangesOnce) {
  SystemAudio audio(std::make_unique<PulseAudioServer>(bench.server()), Clock::system(),
                    Scheduler::main());
  std::vector<float> reports;
  audio.onChange = [&](float volume, bool) { reports.push_back(volume); };
  audio.start();
  ASSERT_TRUE(waitUntil([&] { return audio.isAvailable(); }, kWait));
  audio.setVolume(0.6f);
  ASSERT_TRUE(waitUntil([&] { return bench.volume() == int(0.6 * kNormal + 0.5); }, kWait));

  // An outside change within the service's short window after its own write counts as that
  // write's echo; a person's change comes later.
  QElapsedTimer settle;
  settle.start();
  waitUntil([&] { return settle.elapsed() > 500; }, 5000);

  ASSERT_TRUE(bench.setVolume(kNormal / 4));
  ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }, kWait));
  EXPECT_FLOAT_EQ(reports[0], 0.25f);
  QElapsedTimer timer;
  timer.start();
  waitUntil([&] { return timer.elapsed() > 1000; }, 5000);
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
