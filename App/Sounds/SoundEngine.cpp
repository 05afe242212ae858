#include "Sounds/SoundEngine.h"

#include <QLoggingCategory>
#include <array>
#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(lcSounds, "tamberlyn.sounds")

namespace {

constexpr double kDefaultSampleRate = 44100;
// How long the output keeps running after the last queued note, so that cues in quick
// succession do not pay for a restart.
constexpr qint64 kPauseAfterMs = 1500;
// How long after they were due notes that the output has not taken (its server hangs) still
// count: later, they would come all at once, glued to the next cue; they are dropped instead.
constexpr qint64 kLateAfterMs = 500;

constexpr std::array<SoundEngine::NoteSpec, 2> kSessionStart{{{523.25, 0.06}, {783.99, 0.09}}};
constexpr std::array<SoundEngine::NoteSpec, 4> kNeedsYou{
    {{880, 0.07}, {0, 0.04}, {880, 0.07}, {1174.66, 0.12}}};
constexpr std::array<SoundEngine::NoteSpec, 4> kDone{
    {{523.25, 0.06}, {659.25, 0.06}, {783.99, 0.06}, {1046.5, 0.16}}};
constexpr std::array<SoundEngine::NoteSpec, 2> kLowBattery{{{392, 0.09}, {311.13, 0.16}}};
constexpr std::array<SoundEngine::NoteSpec, 2> kDeviceConnected{{{659.25, 0.05}, {987.77, 0.10}}};
constexpr std::array<SoundEngine::NoteSpec, 3> kCharging{
    {{440, 0.05}, {554.37, 0.05}, {659.25, 0.10}}};

void enqueueCue(NoteSynth& synth, SoundEngine::Cue cue) {
  for (const SoundEngine::NoteSpec& note : SoundEngine::notes(cue)) {
    // A full queue holds many seconds of cues; a cue beyond that is dropped, not delayed.
    if (!synth.enqueue({note.frequency, SoundEngine::noteSamples(note.seconds, synth.sampleRate()),
                        SoundEngine::duty(cue)})) {
      return;
    }
  }
}

}  // namespace

std::span<const SoundEngine::NoteSpec> SoundEngine::notes(Cue cue) {
  switch (cue) {
    case Cue::sessionStart:
      return kSessionStart;
    case Cue::needsYou:
      return kNeedsYou;
    case Cue::done:
      return kDone;
    case Cue::lowBattery:
      return kLowBattery;
    case Cue::deviceConnected:
      return kDeviceConnected;
    case Cue::charging:
      return kCharging;
  }
  return {};
}

double SoundEngine::duty(Cue cue) { return cue == Cue::needsYou ? 0.25 : 0.5; }

int64_t SoundEngine::noteSamples(double seconds, double sampleRate) {
  return int64_t(seconds * sampleRate);
}

size_t SoundEngine::sampleCount(Cue cue, double sampleRate) {
  int64_t total = 0;
  for (const NoteSpec& note : notes(cue)) total += noteSamples(note.seconds, sampleRate);
  return size_t(total);
}

size_t SoundEngine::render(Cue cue, double sampleRate, std::span<float> out) {
  NoteSynth synth(sampleRate);
  enqueueCue(synth, cue);
  const size_t frames = std::min(out.size(), sampleCount(cue, sampleRate));
  synth.render(out.data(), frames);
  return frames;
}

SoundEngine::SoundEngine(std::unique_ptr<AudioOutput> output, const Clock& clock, QObject* parent)
    : QObject(parent),
      clock_(clock),
      soundsEnabled_([] { return true; }),
      soundVolume_([] { return 0.5; }),
      synth_(kDefaultSampleRate),
      pauseTimer_(new QTimer(this)),
      output_(std::move(output)) {
  pauseTimer_->setSingleShot(true);
  pauseTimer_->setObjectName(QStringLiteral("pauseTimer"));
  connect(pauseTimer_, &QTimer::timeout, this, &SoundEngine::pauseOutput);
}

SoundEngine::~SoundEngine() { output_.reset(); }

void SoundEngine::setPreferenceReaders(std::function<bool()> soundsEnabled,
                                       std::function<double()> soundVolume) {
  soundsEnabled_ = std::move(soundsEnabled);
  soundVolume_ = std::move(soundVolume);
}

double SoundEngine::sampleRate() const {
  std::lock_guard lock(mutex_);
  return synth_.sampleRate();
}

void SoundEngine::play(Cue cue) {
  if (!soundsEnabled_()) return;
  output_->setVolume(soundVolume_());
  if (starting_) {
    waiting_.push_back(cue);
    return;
  }
  if (started_ && !output_->isRunning()) {
    output_->resume();
    // The sound server dropped the stream (it restarted, or another server took its place):
    // no resume brings that one back, a new set-up does.
    if (!output_->isRunning()) started_ = false;
  }
  if (!started_) {
    waiting_.push_back(cue);
    startOutput();
    return;
  }
  enqueue({&cue, 1});
}

void SoundEngine::startOutput() {
  starting_ = true;
  double rate = 0;  // the device's own
  {
    std::lock_guard lock(mutex_);
    // Notes left over from a dropped stream keep the rate their lengths were counted at.
    if (synth_.pendingSamples() > 0) rate = synth_.sampleRate();
  }
  output_->start(
      rate,
      [this](float* samples, size_t frames) {
        std::lock_guard lock(mutex_);
        synth_.render(samples, frames);
      },
      [this](std::optional<QString> error, double sampleRate) {
        outputStarted(error, sampleRate);
      });
}

void SoundEngine::outputStarted(const std::optional<QString>& error, double sampleRate) {
  starting_ = false;
  const std::vector<Cue> cues = std::exchange(waiting_, {});
  if (error) {
    // While the server is away every cue fails the same way; one line says it.
    if (!failureLogged_) {
      qCWarning(lcSounds).noquote() << QStringLiteral("Tamberlyn sound engine failed: ") + *error;
      failureLogged_ = true;
    }
    // Kept, these would sound late, together with every other missed cue, once an output
    // appears.
    std::lock_guard lock(mutex_);
    synth_.clear();
    return;
  }
  started_ = true;
  failureLogged_ = false;
  {
    std::lock_guard lock(mutex_);
    if (sampleRate > 0 && synth_.pendingSamples() == 0) synth_.setSampleRate(sampleRate);
  }
  enqueue(cues);
}

void SoundEngine::enqueue(std::span<const Cue> cues) {
  const QDateTime now = clock_.nowUtc();
  int64_t pending = 0;
  double rate = kDefaultSampleRate;
  {
    std::lock_guard lock(mutex_);
    if (synth_.pendingSamples() > 0 && playedBy_.isValid() &&
        playedBy_.msecsTo(now) > kLateAfterMs) {
      synth_.clear();
    }
    for (const Cue cue : cues) enqueueCue(synth_, cue);
    pending = synth_.pendingSamples();
    rate = synth_.sampleRate();
  }

  // Every note still queued counts, not only this cue: a cue played while others are still
  // waiting plays after them, and pausing earlier would cut them off.
  const qint64 playMs = qint64(std::ceil(double(pending) * 1000.0 / rate));
  playedBy_ = now.addMSecs(playMs);
  const qint64 delayMs = playMs + kPauseAfterMs;
  pauseDeadline_ = clock_.now().addMSecs(delayMs);
  pauseTimer_->start(int(delayMs));
}

void SoundEngine::pauseOutput() {
  pauseDeadline_ = QDateTime();
  {
    // Timed on what the output took, not on the clock: notes still queued now are long overdue.
    std::lock_guard lock(mutex_);
    synth_.clear();
  }
  if (started_ && output_->isRunning()) output_->pause();
}
