#pragma once

#include <QDateTime>
#include <memory>
#include <optional>

#include "Platform/AudioServer.h"
#include "Services/MediaServices.h"

class Clock;
class Scheduler;
class ScheduledWork;

// The output volume and mute of the default output device, read and set through the sound
// server, with the changes made elsewhere (the desktop's mixer, another application, the
// device) reported once they settle:
// - onChange comes 0.3 s after an outside change of volume (by more than 0.001) or of mute,
//   with the state of the last change of a burst; never within 0.1 s after the application
//   set volume or mute itself, and never within 2.5 s after the default output changed to
//   another device. What the application set itself is never reported back.
// - onOutputChange comes when the default output switches to another device that is on
//   Bluetooth, with the first 17 characters of its address.
// - The first device seen after start() or after the server came back is only recorded.
// Without a server or an output the volume is unavailable (onAvailabilityChange). Main thread.
class SystemAudio final : public SystemAudioPort {
 public:
  SystemAudio(std::unique_ptr<AudioServer> server, const Clock& clock, Scheduler& scheduler);
  ~SystemAudio() override;
  SystemAudio(const SystemAudio&) = delete;
  SystemAudio& operator=(const SystemAudio&) = delete;

  void start() override;
  bool isAvailable() const override { return server_->output().has_value(); }
  float volume() const override;
  void setVolume(float volume) override;
  bool isMuted() const override;
  void setMuted(bool muted) override;

 private:
  struct State {
    QString device;
    float volume = 0;
    bool muted = false;
  };
  void serverChanged(const std::optional<AudioOutputState>& previous);
  void outputSwitched(const AudioOutputState& output);
  void notify(const AudioOutputState& output);
  void record();
  void cancelPending();

  const std::unique_ptr<AudioServer> server_;
  const Clock& clock_;
  Scheduler& scheduler_;
  bool started_ = false;
  QDateTime suppressUntil_;
  std::optional<State> lastState_;
  std::shared_ptr<ScheduledWork> pendingNotify_;
  std::shared_ptr<SystemAudio*> self_;
};
