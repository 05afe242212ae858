#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTimer>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "Harness/LogCapture.h"
#include "Runtime/Clock.h"
#include "Sounds/SoundEngine.h"

namespace {

using Cue = SoundEngine::Cue;

struct ExpectedNote {
  double frequency;
  int64_t samples44100;
  int64_t samples48000;
};

struct CueCase {
  const char* name;
  Cue cue;
  double duty;
  std::vector<ExpectedNote> notes;
};

const std::vector<CueCase>& cueCases() {
  static const std::vector<CueCase> cases = {
      {"sessionStart", Cue::sessionStart, 0.5, {{523.25, 2646, 2880}, {783.99, 3969, 4320}}},
      {"needsYou",
       Cue::needsYou,
       0.25,
       {{880, 3087, 3360}, {0, 1764, 1920}, {880, 3087, 3360}, {1174.66, 5292, 5760}}},
      {"done",
       Cue::done,
       0.5,
       {{523.25, 2646, 2880}, {659.25, 2646, 2880}, {783.99, 2646, 2880}, {1046.5, 7056, 7680}}},
      {"lowBattery", Cue::lowBattery, 0.5, {{392, 3969, 4320}, {311.13, 7056, 7680}}},
      {"deviceConnected", Cue::deviceConnected, 0.5, {{659.25, 2205, 2400}, {987.77, 4410, 4800}}},
      {"charging",
       Cue::charging,
       0.5,
       {{440, 2205, 2400}, {554.37, 2205, 2400}, {659.25, 4410, 4800}}},
  };
  return cases;
}

struct RenderCase {
  CueCase cue;
  double rate;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.cue.name << " at " << c.rate; }

std::vector<RenderCase> renderCases() {
  std::vector<RenderCase> out;
  for (const CueCase& c : cueCases()) {
    out.push_back({c, 44100});
    out.push_back({c, 48000});
  }
  return out;
}

std::vector<float> renderWhole(Cue cue, double rate) {
  std::vector<float> samples(SoundEngine::sampleCount(cue, rate));
  SoundEngine::render(cue, rate, samples);
  return samples;
}

class CueRenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(CueRenderTest, NotesHaveTheirLengthsAmplitudeFadeAndDuty) {
  const RenderCase& param = GetParam();
  const bool at44 = param.rate == 44100;
  int64_t total = 0;
  for (const ExpectedNote& note : param.cue.notes)
    total += at44 ? note.samples44100 : note.samples48000;

  std::vector<float> buffer(size_t(total) + 64, 7.0f);
  ASSERT_EQ(SoundEngine::sampleCount(param.cue.cue, param.rate), size_t(total));
  ASSERT_EQ(SoundEngine::render(param.cue.cue, param.rate, buffer), size_t(total));
  EXPECT_EQ(buffer[size_t(total)], 7.0f) << "wrote past the cue";

  size_t offset = 0;
  for (const ExpectedNote& note : param.cue.notes) {
    const size_t length = size_t(at44 ? note.samples44100 : note.samples48000);
    const float* s = buffer.data() + offset;
    offset += length;
    SCOPED_TRACE(testing::Message() << "note " << note.frequency << " Hz at " << offset - length);
    if (note.frequency == 0) {
      for (size_t i = 0; i < length; ++i) ASSERT_EQ(s[i], 0.0f) << "rest sample " << i;
      continue;
    }
    // Starts high at full amplitude, never exceeds it, and fades to zero over 200 samples.
    EXPECT_FLOAT_EQ(s[0], 0.18f);
    float peak = 0;
    for (size_t i = 0; i < length; ++i) peak = std::max(peak, std::abs(s[i]));
    EXPECT_FLOAT_EQ(peak, 0.18f);
    EXPECT_EQ(s[length - 1], 0.0f);
    EXPECT_NEAR(std::abs(s[length - 1 - 100]), 0.09f, 1e-6);
    EXPECT_NEAR(std::abs(s[length - 1 - 199]), 0.18f * 199 / 200, 1e-6);
    EXPECT_FLOAT_EQ(std::abs(s[length - 1 - 200]), 0.18f);

    const size_t body = length - 200;
    size_t high = 0;
    int risingEdges = 0;
    for (size_t i = 0; i < body; ++i) {
      if (s[i] > 0) ++high;
      if (i > 0 && s[i - 1] < 0 && s[i] > 0) ++risingEdges;
    }
    EXPECT_NEAR(double(high) / double(body), param.cue.duty, 0.02);
    const double periods = note.frequency * double(body) / param.rate;
    EXPECT_NEAR(risingEdges, periods, 1.5);
  }
}

INSTANTIATE_TEST_SUITE_P(AllCues, CueRenderTest, ::testing::ValuesIn(renderCases()),
                         [](const auto& info) {
                           return std::string(info.param.cue.name) + "_" +
                                  std::to_string(int(info.param.rate));
                         });

TEST(CueRender, ShortBufferGetsOnlyWhatFits) {
  std::vector<float> buffer(100, 7.0f);
  EXPECT_EQ(SoundEngine::render(Cue::done, 44100, std::span(buffer).first(40)), 40u);
  EXPECT_FLOAT_EQ(std::abs(buffer[39]), 0.18f);
  EXPECT_EQ(buffer[40], 7.0f);
}

TEST(CueRender, AllocatesNothing) {
  std::vector<float> buffer(48000);
  size_t allocations = 0;
  {
    AllocationCounter counter;
    for (const CueCase& c : cueCases()) SoundEngine::render(c.cue, 48000, buffer);
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0u);

  // The counter itself works.
  static int* volatile sink = nullptr;
  AllocationCounter counter;
  sink = new int(1);
  EXPECT_EQ(counter.count(), 1u);
  delete sink;
}

// An output that never touches a device: the test answers its set-ups and pulls samples by
// hand.
class FakeAudioOutput final : public AudioOutput {
 public:
  struct State {
    double deviceRate = 48000;
    std::optional<QString> failWith;
    int starts = 0;
    int pauses = 0;
    int resumes = 0;
    bool running = false;
    bool lost = false;  // the server dropped the stream: only a new start plays again
    double requestedRate = -1;
    double startedRate = 0;
    double volume = -1;
    Render render;
    Render nextRender;
    Started started;  // of the set-up in flight

    bool settingUp() const { return bool(started); }

    // Hands the set-up's outcome back, as the output's own thread does once the device has
    // answered.
    void answer() {
      Started done = std::exchange(started, nullptr);
      if (failWith) {
        done(failWith, 0);
        return;
      }
      startedRate = requestedRate > 0 ? requestedRate : deviceRate;
      render = std::move(nextRender);
      running = true;
      lost = false;
      done(std::nullopt, startedRate);
    }

    void lose(std::optional<QString> startsFailWith) {
      lost = true;
      running = false;
      failWith = std::move(startsFailWith);
    }

    std::vector<float> pull(size_t frames) {
      std::vector<float> out(frames);
      render(out.data(), frames);
      return out;
    }
  };

  explicit FakeAudioOutput(std::shared_ptr<State> state) : state_(std::move(state)) {}

  void start(double sampleRate, Render render, Started started) override {
    ++state_->starts;
    state_->running = false;
    state_->requestedRate = sampleRate;
    state_->nextRender = std::move(render);
    state_->started = std::move(started);
  }
  bool isRunning() const override { return state_->running; }
  void pause() override {
    ++state_->pauses;
    state_->running = false;
  }
  void resume() override {
    ++state_->resumes;
    state_->running = !state_->lost;
  }
  void setVolume(double volume) override { state_->volume = volume; }

 private:
  std::shared_ptr<State> state_;
};

class SoundEngineTest : public ::testing::Test {
 protected:
  SoundEngineTest()
      : output(std::make_shared<FakeAudioOutput::State>()),
        engine(std::make_unique<FakeAudioOutput>(output), clock) {
    engine.setPreferenceReaders([this] { return enabled; }, [this] { return volume; });
  }

  // Plays the cue; a set-up it starts is answered before anything else happens.
  void play(Cue cue) {
    engine.play(cue);
    if (output->settingUp()) output->answer();
  }

  QTimer* pauseTimer() { return engine.findChild<QTimer*>(QStringLiteral("pauseTimer")); }
  qint64 msUntilPause() const { return clock.now().msecsTo(engine.pauseDeadline()); }

  bool enabled = true;
  double volume = 0.5;
  ManualClock clock;
  std::shared_ptr<FakeAudioOutput::State> output;
  SoundEngine engine;
};

TEST_F(SoundEngineTest, SwitchedOffNeverSetsUpTheOutput) {
  enabled = false;
  play(Cue::needsYou);
  EXPECT_EQ(output->starts, 0);
  EXPECT_FALSE(engine.isStarted());
  EXPECT_TRUE(engine.pauseDeadline().isNull());
}

TEST_F(SoundEngineTest, FirstCueStartsAtTheDeviceRateWithTheVolume) {
  volume = 0.0;  // silent, but the output still runs and pauses
  play(Cue::sessionStart);
  EXPECT_EQ(output->starts, 1);
  EXPECT_EQ(output->requestedRate, 0);  // the device's own
  EXPECT_EQ(output->startedRate, 48000);
  EXPECT_EQ(engine.sampleRate(), 48000);
  EXPECT_EQ(output->volume, 0.0);
  // 0.15 s of notes, then 1.5 s.
  EXPECT_EQ(msUntilPause(), 1650);
  ASSERT_NE(pauseTimer(), nullptr);
  EXPECT_TRUE(pauseTimer()->isActive());
  EXPECT_EQ(pauseTimer()->interval(), 1650);
}

TEST_F(SoundEngineTest, CuesAreSynthesisedAtTheRateTheOutputOpened) {
  output->deviceRate = 44100;
  play(Cue::sessionStart);
  EXPECT_EQ(engine.sampleRate(), 44100);
  EXPECT_EQ(output->pull(2646 + 3969), renderWhole(Cue::sessionStart, 44100));
}

// Cues played while the output is being set up: one set-up for all of them; they sound in
// order once it succeeds, and are dropped when it fails.
class SetUpInFlightTest : public SoundEngineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SetUpInFlightTest, CuesWaitForTheSetUpInFlight) {
  const bool succeeds = GetParam();
  if (!succeeds) output->failWith = QStringLiteral("the sound server does not answer");
  LogCapture log;
  engine.play(Cue::sessionStart);
  volume = 0.7;
  engine.play(Cue::needsYou);
  engine.play(Cue::done);
  EXPECT_EQ(output->starts, 1);
  EXPECT_EQ(output->volume, 0.7);
  EXPECT_FALSE(engine.isStarted());
  EXPECT_TRUE(engine.pauseDeadline().isNull());

  clock.advance(300);
  output->answer();
  EXPECT_EQ(engine.isStarted(), succeeds);
  std::vector<float> expected;
  if (succeeds) {
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    // 0.15 + 0.30 + 0.34 s from the moment the output was ready, then 1.5 s.
    EXPECT_EQ(msUntilPause(), 790 + 1500);
    for (Cue cue : {Cue::sessionStart, Cue::needsYou, Cue::done}) {
      const std::vector<float> one = renderWhole(cue, 48000);
      expected.insert(expected.end(), one.begin(), one.end());
    }
  } else {
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral(
                               "Tamberlyn sound engine failed: the sound server does not answer")});
    EXPECT_TRUE(engine.pauseDeadline().isNull());
    // The next cue tries again, and sounds alone once the output is there.
    output->failWith.reset();
    play(Cue::charging);
    EXPECT_EQ(output->starts, 2);
    expected = renderWhole(Cue::charging, 48000);
  }
  expected.resize(expected.size() + 100, 0.0f);
  EXPECT_EQ(output->pull(expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SetUpInFlightTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "succeeds" : "fails");
});

TEST_F(SoundEngineTest, PauseWaitsForEveryQueuedNote) {
  // Three cues in a row: the pause must wait for all of them, not only the last one.
  play(Cue::sessionStart);  // 7200 samples
  play(Cue::needsYou);      // 14400
  play(Cue::done);          // 16320
  EXPECT_EQ(msUntilPause(), 790 + 1500);

  // Half a second later the device has taken 24000 samples; another cue joins the queue.
  clock.advance(500);
  const std::vector<float> first = output->pull(24000);
  play(Cue::charging);  // 9600
  EXPECT_EQ(msUntilPause(), (37920 - 24000 + 9600) / 48 + 1500);
  EXPECT_EQ(pauseTimer()->interval(), 490 + 1500);

  // The cues follow one another sample for sample, with no overlap and no gap.
  std::vector<float> played = first;
  const std::vector<float> rest = output->pull(37920 - 24000 + 9600 + 10);
  played.insert(played.end(), rest.begin(), rest.end());
  std::vector<float> expected;
  for (Cue cue : {Cue::sessionStart, Cue::needsYou, Cue::done, Cue::charging}) {
    const std::vector<float> one = renderWhole(cue, 48000);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  expected.resize(expected.size() + 10, 0.0f);
  EXPECT_EQ(played, expected);
}

TEST_F(SoundEngineTest, PausesWhenDueAndResumesOnTheNextCue) {
  play(Cue::done);
  output->pull(20000);
  ASSERT_TRUE(QMetaObject::invokeMethod(pauseTimer(), "timeout"));
  EXPECT_EQ(output->pauses, 1);
  EXPECT_FALSE(output->running);
  EXPECT_TRUE(engine.pauseDeadline().isNull());

  volume = 0.8;
  play(Cue::charging);
  EXPECT_EQ(output->starts, 1);
  EXPECT_EQ(output->resumes, 1);
  EXPECT_TRUE(output->running);
  EXPECT_EQ(output->volume, 0.8);
}

// After the first cue the output takes nothing for a while (its server hangs), and a cue is
// played meanwhile. Once the pause has fallen due, or when the next cue comes more than 0.5 s
// after that cue was due, it could not sound in time: it is dropped, and the next cue sounds
// alone instead of behind it.
struct StallCase {
  const char* name;
  qint64 nextCueAfterMs;
  bool pauseFallsDue;
  bool missedCueSounds;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StalledOutputTest : public SoundEngineTest,
                          public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledOutputTest, CuesThatCouldNotSoundInTimeAreDropped) {
  const StallCase& param = GetParam();
  play(Cue::sessionStart);
  output->pull(7200 + 100);
  play(Cue::needsYou);  // due within 0.3 s, not taken
  clock.advance(param.nextCueAfterMs);
  if (param.pauseFallsDue) {
    ASSERT_TRUE(QMetaObject::invokeMethod(pauseTimer(), "timeout"));
  }
  play(Cue::charging);

  std::vector<float> expected;
  if (param.missedCueSounds) expected = renderWhole(Cue::needsYou, 48000);
  const std::vector<float> charging = renderWhole(Cue::charging, 48000);
  expected.insert(expected.end(), charging.begin(), charging.end());
  EXPECT_EQ(msUntilPause(), qint64(expected.size()) / 48 + 1500);
  expected.resize(expected.size() + 100, 0.0f);
  EXPECT_EQ(output->pull(expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StalledOutputTest,
                         ::testing::Values(StallCase{"pauseFallsDue", 1800, true, false},
                                           StallCase{"nextCueLongAfter", 900, false, false},
                                           StallCase{"nextCueSoonAfter", 600, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundEngineTest, RenderingThroughTheOutputAllocatesNothing) {
  play(Cue::done);
  play(Cue::needsYou);
  std::vector<float> buffer(4096);
  AllocationCounter counter;
  for (int i = 0; i < 10; ++i) output->render(buffer.data(), buffer.size());
  EXPECT_EQ(counter.count(), 0u);
}

QStringList capturedLog;
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (QLatin1String(context.category) == QLatin1String("tamberlyn.sounds")) capturedLog << text;
}

TEST_F(SoundEngineTest, WithoutADeviceLogsOnceRetriesAndKeepsRunning) {
  output->failWith = QStringLiteral("no audio output device");
  capturedLog.clear();
  const QtMessageHandler previous = qInstallMessageHandler(captureLog);
  play(Cue::needsYou);
  play(Cue::done);
  qInstallMessageHandler(previous);

  EXPECT_EQ(capturedLog,
            QStringList{QStringLiteral("Tamberlyn sound engine failed: no audio output device")});
  EXPECT_EQ(output->starts, 2);  // each cue tries the set-up again
  EXPECT_FALSE(engine.isStarted());

  EXPECT_TRUE(engine.pauseDeadline().isNull());

  // Once an output appears, only the new cue sounds, not the ones missed before.
  output->failWith.reset();
  play(Cue::sessionStart);
  EXPECT_TRUE(engine.isStarted());
  EXPECT_EQ(output->starts, 3);
  std::vector<float> expected = renderWhole(Cue::sessionStart, 48000);
  expected.resize(expected.size() + 100, 0.0f);
  EXPECT_EQ(output->pull(expected.size()), expected);
}

// The server goes away in the middle of a cue and comes back, at another rate, after
// `cuesWhileAway` more cues.
class ServerOutageTest : public SoundEngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(ServerOutageTest, TheNextCueAfterTheServerIsBackSetsUpAgainAndSounds) {
  const int cuesWhileAway = GetParam();
  play(Cue::sessionStart);
  output->pull(1000);
  LogCapture log;
  output->lose(cuesWhileAway > 0 ? std::optional(QStringLiteral("Connection refused"))
                                 : std::nullopt);
  output->deviceRate = 44100;
  for (int i = 0; i < cuesWhileAway; ++i) play(Cue::needsYou);
  EXPECT_EQ(log.lines(),
            cuesWhileAway > 0
                ? QStringList{QStringLiteral("Tamberlyn sound engine failed: Connection refused")}
                : QStringList{});

  output->failWith.reset();
  play(Cue::charging);
  EXPECT_TRUE(engine.isStarted());
  EXPECT_EQ(output->starts, 2 + cuesWhileAway);
  // Back at once: what the lost stream left of the first cue, at the rate it was counted at,
  // then the new one. After failed set-ups: the new cue alone, at the device's new rate; the
  // missed cues and the old rest not at all.
  std::vector<float> expected;
  if (cuesWhileAway == 0) {
    EXPECT_EQ(output->requestedRate, 48000);
    expected = renderWhole(Cue::sessionStart, 48000);
    expected.erase(expected.begin(), expected.begin() + 1000);
  }
  const double rate = cuesWhileAway == 0 ? 48000 : 44100;
  EXPECT_EQ(engine.sampleRate(), rate);
  const std::vector<float> charging = renderWhole(Cue::charging, rate);
  expected.insert(expected.end(), charging.begin(), charging.end());
  expected.resize(expected.size() + 100, 0.0f);
  EXPECT_EQ(output->pull(expected.size()), expected);

  // The next outage is told of again, once.
  output->lose(QStringLiteral("Connection refused"));
  play(Cue::done);
  play(Cue::done);
  EXPECT_EQ(log.lines().size(), cuesWhileAway > 0 ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(CuesWhileAway, ServerOutageTest, ::testing::Values(0, 2));

}  // namespace
