// The cues through the real audio output into a private sound server, recorded from its sink:
// what a user hears, from the very first cue.
#include <gtest/gtest.h>

#include <QProcess>
#include <cmath>
#include <vector>

#include "Harness/EventLoopWait.h"
#include "Harness/PulseBench.h"
#include "Sounds/SoundEngine.h"

namespace {

constexpr int kRecordRate = 48000;

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PULSE_BENCH_OR_SKIP(pulse);
    // Qt's audio reads where the server is when it first connects, later in this process.
    const QProcessEnvironment environment = pulse.environment();
    for (const QString& name : environment.keys()) {
      if (name.startsWith(QLatin1String("PULSE_"))) {
        qputenv(name.toLocal8Bit(), environment.value(name).toLocal8Bit());
      }
    }
    recorder.setProcessEnvironment(environment);
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=bench.monitor"), QStringLiteral("--raw"),
                    QStringLiteral("--format=float32le"), QStringLiteral("--channels=1"),
                    QStringLiteral("--rate=%1").arg(kRecordRate),
                    QStringLiteral("--latency-msec=10")});
    ASSERT_TRUE(recorder.waitForStarted(10000));
    // Recording once the first silence arrives.
    ASSERT_TRUE(waitUntil([&] { return recorder.bytesAvailable() > 0; }, 10000));
  }

  void TearDown() override {
    recorder.kill();
    recorder.waitForFinished(5000);
  }

  std::vector<float> recorded() {
    const QByteArray bytes = recorder.readAllStandardOutput();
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
  QProcess recorder;
  std::vector<float> samples;
};

TEST_F(SoundServerTest, TheFirstCueSoundsWhole) {
  SoundEngine engine;
  engine.play(SoundEngine::Cue::sessionStart);
  ASSERT_TRUE(engine.isStarted());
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

}  // namespace
