/*
 * Samples are made one at a time: the current note is counted down, and the next leaves the ring
 * only once it is spent, so notes follow without a gap.
 */
#include "Sounds/NoteSynth.h"

#include <algorithm>

void NoteSynth::clear() {
  head_ = 0;
  count_ = 0;
  remaining_ = 0;
  frequency_ = 0;
  phase_ = 0;
}

bool NoteSynth::enqueue(const SynthNote& note) {
  if (count_ == kCapacity) return false;
  // Wraps past the end: with head_ 250 and count_ 10, the note goes into slot 4.
  queue_[(head_ + count_) % kCapacity] = note;
  ++count_;
  return true;
}

void NoteSynth::render(float* out, size_t frames) {
  for (size_t i = 0; i < frames; ++i) out[i] = nextSample();
}

float NoteSynth::nextSample() {
  if (remaining_ >= 1) {
    --remaining_;
  } else if (count_ == 0) {
    return 0.0f;
  } else {
    const SynthNote& note = queue_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    frequency_ = note.frequency;
    duty_ = note.duty;
    phase_ = 0;
    // A note of no length still takes this one sample, silent, rather than a negative count.
    remaining_ = std::max<int64_t>(note.samples - 1, 0);
  }
  if (frequency_ <= 0) return 0.0f;
  phase_ += frequency_ / sampleRate_;
  if (phase_ >= 1) phase_ -= 1;
  // 50 samples left give a quarter of the peak, and the last sample, with 0 left, is silent.
  const double envelope = std::min(double(remaining_) / kFadeSamples, 1.0);
  return float(envelope * (phase_ < duty_ ? kAmplitude : -kAmplitude));
}

int64_t NoteSynth::pendingSamples() const {
  int64_t total = remaining_;
  // The current note has already left the ring, so it is not counted twice.
  for (size_t i = 0; i < count_; ++i) total += queue_[(head_ + i) % kCapacity].samples;
  return total;
}
