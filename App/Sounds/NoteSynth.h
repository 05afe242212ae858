#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One note of a cue as the synthesiser plays it. A frequency of 0 is a rest.
struct SynthNote {
  double frequency = 0;  // Hz
  int64_t samples = 0;   // length at the synthesiser's sample rate
  double duty = 0.5;     // fraction of each period the square wave is high
};

// The square-wave synthesiser behind the sound cues: a queue of notes and the state of the
// note being played. Each note is a square wave of peak 0.18, high for its duty fraction of
// every period, fading out linearly over its last 200 samples; a rest is silence; with
// nothing queued it writes silence.
//
// Plain data with no locking: the owner guards it. Nothing here allocates, so rendering is
// safe on an audio thread. The queue holds at most kCapacity notes (several seconds of cues).
class NoteSynth {
 public:
  static constexpr size_t kCapacity = 256;
  static constexpr double kAmplitude = 0.18;
  static constexpr int kFadeSamples = 200;

  explicit NoteSynth(double sampleRate = 44100) : sampleRate_(sampleRate) {}

  double sampleRate() const { return sampleRate_; }
  // Only while nothing is queued: queued notes keep the length they were given.
  void setSampleRate(double sampleRate) { sampleRate_ = sampleRate; }

  // Forgets every queued note and the rest of the one being played: silence follows.
  void clear();

  // Appends a note after those already queued. Returns false, queuing nothing, when full.
  bool enqueue(const SynthNote& note);

  // Writes `frames` mono samples into `out`, consuming notes as they end.
  void render(float* out, size_t frames);

  // Samples still to be written before the synthesiser falls silent: the rest of the note
  // being played and every queued note.
  int64_t pendingSamples() const;

 private:
  float nextSample();

  std::array<SynthNote, kCapacity> queue_{};  // a ring: count_ notes from head_
  size_t head_ = 0;
  size_t count_ = 0;
  double phase_ = 0;       // 0 <= phase_ < 1 within the current period
  int64_t remaining_ = 0;  // samples left of the current note
  double frequency_ = 0;   // of the current note
  double duty_ = 0.5;      // of the current note
  double sampleRate_;
};
