#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

// The sound output the cues play through: the default output device, fed with mono 32-bit
// float samples that the caller synthesises on demand. Used on the main thread only; the
// render callback runs on whichever thread the audio system pulls from and must not block
// for long or allocate.
class AudioOutput {
 public:
  // Fills `frames` samples at `samples`.
  using Render = std::function<void(float* samples, size_t frames)>;

  virtual ~AudioOutput() = default;

  // The sample rate the default output device prefers; 0 when unknown or there is no device.
  virtual double preferredSampleRate() const = 0;
  // Opens the default device at `sampleRate` and starts pulling samples from `render` until
  // the output is destroyed. Gives the error's description when that fails, in which case
  // nothing stays open and start may be tried again.
  virtual std::optional<QString> start(double sampleRate, Render render) = 0;
  // Started and not paused.
  virtual bool isRunning() const = 0;
  // Stops pulling samples; the device stays open.
  virtual void pause() = 0;
  // Pulls samples again after a pause; a failure is ignored (the output stays paused).
  virtual void resume() = 0;
  // Linear gain 0...1 applied to everything played; may be set before start.
  virtual void setVolume(double volume) = 0;

  // The machine's output through Qt Multimedia.
  static std::unique_ptr<AudioOutput> createDefault();
};
