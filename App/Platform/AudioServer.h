#pragma once

#include <QString>
#include <functional>
#include <optional>

// The default output of the machine's sound server.
struct AudioOutputState {
  QString name;      // the server's name of the device; another name is another device
  float volume = 0;  // the loudest channel; 1 is 100 %, above it when amplified
  bool muted = false;
  QString bluetoothAddress;  // "AA:BB:CC:DD:EE:FF" for a Bluetooth device, else empty

  bool operator==(const AudioOutputState&) const = default;
};

// The sound server as the system audio service sees it: the default output, followed through
// the server's own change notices, and writes to it. Main thread only; the notices are
// delivered on the main thread.
class AudioServer {
 public:
  virtual ~AudioServer() = default;
  // Connects, and connects again whenever the server goes away. Once.
  virtual void start() = 0;
  // The default output as last seen; nothing while there is no server or no output.
  virtual std::optional<AudioOutputState> output() const = 0;
  // Writes to the default output; nothing without one. output() shows the new value at once.
  // The volume is clamped to 0 and to 1 or the output's present volume, whichever is higher.
  virtual void setVolume(float volume) = 0;
  virtual void setMuted(bool muted) = 0;

  // The default output may have changed: another device, a device appearing or going away,
  // or its volume or mute. `previous` is what output() answered before.
  std::function<void(const std::optional<AudioOutputState>& previous)> onChange;
};
