#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "Platform/AudioOutput.h"
#include "Runtime/Clock.h"
#include "Sounds/NoteSynth.h"
#include "Sounds/PulseSoundOutput.h"

// The six sound cues, synthesised as square-wave notes and played through the audio output.
// The output is set up on the first cue and paused 1.5 s after every queued note has played;
// the next cue resumes it. A cue played while another still sounds follows it.
//
// Lives on the main thread; play() returns at once, also while the output is being set up:
// cues played meanwhile wait for it, and sound once it is ready. When the set-up fails, the
// failure is logged once ("Tamberlyn sound engine failed: …"), the waiting cues are dropped,
// and the next play() tries the set-up again. An output that stopped for good (its sound
// server went away) is set up anew by the next play(); notes it left unplayed sound first
// when that succeeds. Notes that the output has not taken within 0.5 s of when they were due
// (its sound server hangs) are dropped when the next cue comes, and whatever is still queued
// when the pause falls due: they would sound late, all at once, glued to the next cue.
class SoundEngine : public QObject {
  Q_OBJECT

 public:
  enum class Cue { sessionStart, needsYou, done, lowBattery, deviceConnected, charging };
  Q_ENUM(Cue)

  struct NoteSpec {
    double frequency;  // Hz; 0 is a rest
    double seconds;
  };

  // The cue's notes in the order they play.
  static std::span<const NoteSpec> notes(Cue cue);
  // 0.25 for needsYou, 0.5 for every other cue.
  static double duty(Cue cue);
  // A note's length in samples: its duration times the rate, truncated.
  static int64_t noteSamples(double seconds, double sampleRate);
  // Samples the whole cue takes at `sampleRate`.
  static size_t sampleCount(Cue cue, double sampleRate);
  // Renders the whole cue at `sampleRate` into `out` exactly as the output would play it,
  // from silence. Writes min(out.size(), sampleCount(cue, sampleRate)) samples and returns
  // that number. Allocates nothing.
  static size_t render(Cue cue, double sampleRate, std::span<float> out);

  // Takes ownership of the output. The clock dates the pause; it must outlive the engine.
  explicit SoundEngine(std::unique_ptr<AudioOutput> output = std::make_unique<PulseSoundOutput>(),
                       const Clock& clock = Clock::system(), QObject* parent = nullptr);
  ~SoundEngine() override;

  // Where play() reads whether cues sound at all and their volume (0...1) each time it runs.
  // Until set: cues on, volume 0.5.
  void setPreferenceReaders(std::function<bool()> soundsEnabled,
                            std::function<double()> soundVolume);

  // Queues the cue's notes behind those still playing. Main thread.
  void play(Cue cue);

  // The output has been set up and started, and has not been lost since.
  bool isStarted() const { return started_; }
  // The rate the cues are synthesised at: the device's rate once set up, 44100 before.
  double sampleRate() const;
  // When the pending pause is due; null when none is pending.
  QDateTime pauseDeadline() const { return pauseDeadline_; }

 private:
  void startOutput();
  void outputStarted(const std::optional<QString>& error, double sampleRate);
  // Queues the cues' notes behind those still to play and moves the pause accordingly.
  void enqueue(std::span<const Cue> cues);
  void pauseOutput();

  // Set once in the constructor.
  const Clock& clock_;
  std::function<bool()> soundsEnabled_;
  std::function<double()> soundVolume_;

  // Guards synth_ between the main thread and the thread the output renders on.
  mutable std::mutex mutex_;
  NoteSynth synth_;

  // Main thread only.
  bool started_ = false;
  bool starting_ = false;
  // Played while the output is being set up, in order.
  std::vector<Cue> waiting_;
  // Since the last successful set-up.
  bool failureLogged_ = false;
  QTimer* pauseTimer_;  // child, named "pauseTimer"
  QDateTime pauseDeadline_;
  // When every queued note should have played, the output keeping pace (UTC).
  QDateTime playedBy_;

  // Declared last so it is destroyed first: it stops calling into synth_ before that goes.
  std::unique_ptr<AudioOutput> output_;
};
