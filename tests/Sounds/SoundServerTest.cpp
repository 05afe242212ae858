// The cues through the real audio output into a private sound server, recorded from its sink:
// what a user hears, from the very first cue, and again once a server that went away, was not
// there yet or hung is up.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Harness/EventLoopWait.h"
#include "Harness/LogCapture.h"
#include "Harness/PulseBench.h"
#include "Sounds/PulseSoundOutput.h"
#include "Sounds/SoundEngine.h"

namespace {

constexpr int kRecordRate = 48000;

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseBench::isInstalled()) GTEST_SKIP() << "PulseAudio is not installed";
    // The output finds the server as in a user's session, through PULSE_SERVER.
    const QProcessEnvironment environment = pulse.environment();
    for (const QString& name : environment.keys()) {
      if (name.startsWith(QLatin1String("PULSE_"))) {
        qputenv(name.toLocal8Bit(), environment.value(name).toLocal8Bit());
      }
    }
  }

  void TearDown() override { stopRecording(); }

  // Starts the server (again, on the same socket) and records its sink from the first
  // silence on.
  void startServer() {
    ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
    samples.clear();
    recorder = std::make_unique<QProcess>();
    recorder->setProcessEnvironment(pulse.environment());
    recorder->start(
        QStringLiteral("parec"),
        {QStringLiteral("--device=bench.monitor"), QStringLiteral("--raw"),
         QStringLiteral("--format=float32le"), QStringLiteral("--channels=1"),
         QStringLiteral("--rate=%1").arg(kRecordRate), QStringLiteral("--latency-msec=10")});
    ASSERT_TRUE(recorder->waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return recorder->bytesAvailable() > 0; }, 10000));
  }

  void stopServer() {
    stopRecording();
    ASSERT_TRUE(pulse.stop());
  }

  void stopRecording() {
    if (!recorder) return;
    recorder->kill();
    recorder->waitForFinished(5000);
    recorder.reset();
  }

  // A cue at the default volume peaks at 0.09.
  bool heard() {
    const std::vector<float> all = recorded();
    return std::any_of(all.begin(), all.end(), [](float s) { return std::fabs(s) > 0.05f; });
  }

  std::vector<float> recorded() {
    const QByteArray bytes = recorder->readAllStandardOutput();
    samples.insert(samples.end(), reinterpret_cast<const float*>(bytes.constData()),
                   reinterpret_cast<const float*>(bytes.constData()) +
                       bytes.size() / qsizetype(sizeof(float)));
    return samples;
  }

  // The lengths, in samples, of the runs of one sign from the first sound to the next
  // silence of 10 ms.
  std::vector<int> halfWaves() {
    std::vector<int> runs;
    const std::vector<float> all = recorded();
    size_t at = 0;
    while (at < all.size() && std::fabs(all[at]) < 0.01f) ++at;
    size_t quiet = 0;
    for (size_t i = at; i < all.size() && quiet < kRecordRate / 100; ++i) {
      quiet = std::fabs(all[i]) < 0.01f ? quiet + 1 : 0;
      if (i == at || (all[i] > 0) != (all[i - 1] > 0)) {
        runs.push_back(0);
      }
      ++runs.back();
    }
    return runs;
  }

  PulseBench pulse;
  std::unique_ptr<QProcess> recorder;
  std::vector<float> samples;
};

TEST_F(SoundServerTest, TheFirstCueSoundsWhole) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  SoundEngine engine;
  engine.play(SoundEngine::Cue::sessionStart);
  ASSERT_TRUE(waitUntil([&] { return engine.isStarted(); }));
  // The cue lasts 0.15 s; the recording gets it a little later.
  waitUntil([&] { return halfWaves().size() > 30 && recorded().size() > kRecordRate; }, 10000);

  // 523.25 Hz for 0.06 s, then 783.99 Hz: half waves of about 46 samples, then about 31.
  const std::vector<int> runs = halfWaves();
  ASSERT_FALSE(runs.empty()) << "nothing was heard";
  // The first half wave counts whatever its length: a cut one is what a clipped start leaves.
  int firstNote = runs[0];
  for (size_t i = 1; i < runs.size() && runs[i] >= 38; ++i) firstNote += runs[i];
  EXPECT_GE(firstNote, int(0.06 * kRecordRate) - 92) << runs.size() << " half waves";
  EXPECT_LE(firstNote, int(0.06 * kRecordRate) + 92);
}

struct ComebackCase {
  const char* name;
  bool runningAtFirstCue;  // else it starts only after the application
  int cuesWhileAway;
};

class SoundServerComebackTest : public SoundServerTest,
                                public ::testing::WithParamInterface<ComebackCase> {};

TEST_P(SoundServerComebackTest, TheNextCueSoundsAndTheOutageIsLoggedOnce) {
  const ComebackCase& param = GetParam();
  LogCapture log;
  auto owned = std::make_unique<PulseSoundOutput>();
  const PulseSoundOutput* output = owned.get();
  SoundEngine engine(std::move(owned));
  if (param.runningAtFirstCue) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    engine.play(SoundEngine::Cue::sessionStart);
    ASSERT_TRUE(waitUntil([&] { return heard(); }, 10000)) << "nothing was heard";
    ASSERT_NO_FATAL_FAILURE(stopServer());
    // A cue in the moment before the output hears of it is lost with the stream.
    ASSERT_TRUE(waitUntil([&] { return !output->isRunning(); }, 10000));
  }
  for (int i = 0; i < param.cuesWhileAway; ++i) engine.play(SoundEngine::Cue::needsYou);
  if (param.cuesWhileAway > 0) {
    ASSERT_TRUE(waitUntil([&] { return !log.lines().isEmpty(); })) << "the set-up never ended";
  }
  EXPECT_EQ(engine.isStarted(), param.runningAtFirstCue && param.cuesWhileAway == 0);

  ASSERT_NO_FATAL_FAILURE(startServer());
  engine.play(SoundEngine::Cue::done);
  EXPECT_TRUE(waitUntil([&] { return engine.isStarted(); }));
  EXPECT_TRUE(waitUntil([&] { return heard(); }, 10000)) << "nothing was heard";

  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), param.cuesWhileAway > 0 ? 1 : 0) << lines.join(u'\n').toStdString();
  if (!lines.isEmpty()) {
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("Tamberlyn sound engine failed: ")))
        << lines[0].toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundServerComebackTest,
                         ::testing::Values(ComebackCase{"restartsBetweenCues", true, 0},
                                           ComebackCase{"restartsWithCuesWhileAway", true, 2},
                                           ComebackCase{"startsAfterTheApplication", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that takes connections but answers nothing (stopped, hung) holds neither the cue
// nor the application; once it goes on, the next cue sounds, and only that one.
TEST_F(SoundServerTest, AStalledServerHoldsNothingAndTheNextCueSoundsOnceItGoesOn) {
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(startServer());
  ASSERT_TRUE(pulse.suspend());
  SoundEngine engine;

  // Posted before the cue, so it runs before anything the output's set-up hands back.
  bool turned = false;
  bool stoppedWhenTurned = false;
  QStringList logWhenTurned;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        turned = true;
        stoppedWhenTurned = pulse.isSuspended();
        logWhenTurned = log.lines();
      },
      Qt::QueuedConnection);
  engine.play(SoundEngine::Cue::needsYou);
  EXPECT_TRUE(pulse.isSuspended());
  ASSERT_TRUE(waitUntil([&] { return turned; }));
  EXPECT_TRUE(stoppedWhenTurned);
  // Had play waited for the server, it would have given up on it before coming back.
  EXPECT_TRUE(logWhenTurned.isEmpty())
      << "play waited for the stalled server: " << logWhenTurned.join(u'\n').toStdString();
  engine.play(SoundEngine::Cue::needsYou);

  // The set-up gives up on the silent server, and says so once for both cues.
  ASSERT_TRUE(waitUntil([&] { return !log.lines().isEmpty(); }, 30000));
  ASSERT_TRUE(pulse.resume());
  engine.play(SoundEngine::Cue::done);
  // Its first half waves are enough; a busy machine may cut the recording short after them.
  EXPECT_TRUE(waitUntil([&] { return halfWaves().size() > 4; }, 10000)) << "nothing was heard";
  // The cue played after the server went on, not the ones it missed: 523.25 Hz first, half
  // waves of about 46 samples (880 Hz would give 27).
  const std::vector<int> runs = halfWaves();
  ASSERT_GT(runs.size(), 2u);
  EXPECT_GE(runs[1], 38);
  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines[0].startsWith(QLatin1String("Tamberlyn sound engine failed: ")))
      << lines[0].toStdString();
}

// The server hangs a few seconds, a while after a cue; the cues played meanwhile cannot sound
// in time and are dropped. Once it goes on, the next cue sounds by itself, not glued behind
// them.
TEST_F(SoundServerTest, CuesWhileTheServerHangsAreDroppedAndTheNextOneSoundsAlone) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  SoundEngine engine;
  engine.play(SoundEngine::Cue::sessionStart);
  ASSERT_TRUE(waitUntil([&] { return heard(); }, 10000)) << "nothing was heard";
  // The cue has ended, and the output has paused.
  ASSERT_TRUE(waitUntil([&] { return engine.pauseDeadline().isNull(); }, 10000));

  ASSERT_TRUE(pulse.suspend());
  engine.play(SoundEngine::Cue::needsYou);
  engine.play(SoundEngine::Cue::needsYou);
  ASSERT_TRUE(waitUntil([&] { return engine.pauseDeadline().isNull(); }, 10000));
  QTest::qWait(1000);
  ASSERT_TRUE(pulse.resume());
  recorded();
  samples.clear();
  QTest::qWait(500);

  engine.play(SoundEngine::Cue::done);
  EXPECT_TRUE(waitUntil([&] { return halfWaves().size() > 4; }, 10000)) << "nothing was heard";
  // 523.25 Hz first, a period of about 92 samples; the missed cues' 880 Hz would give 55.
  const std::vector<int> runs = halfWaves();
  ASSERT_GT(runs.size(), 3u);
  EXPECT_GE(runs[1] + runs[2], 80) << runs[1] << " + " << runs[2];
  EXPECT_LE(runs[1] + runs[2], 104) << runs[1] << " + " << runs[2];
}

}  // namespace
