#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

// The sound output the cues play through: the default output device, fed with mono 32-bit
// float samples that the caller synthesises on demand. Used on the main thread only, and no
// call waits for the sound system; the render callback runs on whichever thread the audio
// system pulls from and must not block for long or allocate.
class AudioOutput {
 public:
  // Fills `frames` samples at `samples`.
  using Render = std::function<void(float* samples, size_t frames)>;
  // The set-up's outcome: the error's description, or none and the rate the output plays at.
  using Started = std::function<void(std::optional<QString> error, double sampleRate)>;

  virtual ~AudioOutput() = default;

  // Sets up the default device in the background and starts pulling samples from `render`
  // until the output is destroyed or start is called again. `sampleRate` 0 takes the device's
  // own rate (44100 when it gives none). `started` runs once, later, on the calling thread's
  // event loop, never from within start; after a failure nothing stays open and start may be
  // tried again. A start while another set-up is in flight abandons that one: its `started`
  // never runs. Nothing runs once the output is destroyed.
  virtual void start(double sampleRate, Render render, Started started) = 0;
  // Set up and not paused.
  virtual bool isRunning() const = 0;
  // Stops pulling samples; the device stays open.
  virtual void pause() = 0;
  // Pulls samples again after a pause; a failure is ignored (the output stays paused).
  virtual void resume() = 0;
  // Linear gain 0...1 applied to everything played; may be set before start.
  virtual void setVolume(double volume) = 0;
};
