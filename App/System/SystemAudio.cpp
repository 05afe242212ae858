/*
 * Passes volume and mute calls to the sound server and sorts the server's notices into lost
 * outputs, device switches and changes on the same device. lastState_ is the baseline a notice is
 * compared with, and until suppressUntil_ has passed, differences are recorded but not reported. A
 * reportable change waits in pendingNotify_, where a newer one replaces it.
 */
#include "System/SystemAudio.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"

Q_DECLARE_LOGGING_CATEGORY(lcPulse)

namespace {

constexpr qint64 kOwnWriteMs = 100;
constexpr qint64 kOutputSwitchMs = 2500;
constexpr double kDebounce = 0.3;
constexpr float kVolumeTolerance = 0.001f;
constexpr int kAddressLength = 17;

}  // namespace

SystemAudio::SystemAudio(std::unique_ptr<AudioServer> server, const Clock& clock,
                         Scheduler& scheduler)
    : server_(std::move(server)),
      clock_(clock),
      scheduler_(scheduler),
      suppressUntil_(QDateTime::fromMSecsSinceEpoch(0)),
      self_(std::make_shared<SystemAudio*>(this)) {}

SystemAudio::~SystemAudio() {
  *self_ = nullptr;
  cancelPending();
}

void SystemAudio::start() {
  if (started_) return;
  started_ = true;
  // Connected before the server starts, so a notice raised during the start is not missed.
  server_->onChange = [this](const std::optional<AudioOutputState>& previous) {
    serverChanged(previous);
  };
  server_->start();
  record();
}

float SystemAudio::volume() const {
  const auto output = server_->output();
  return output ? output->volume : 0.0f;
}

bool SystemAudio::isMuted() const {
  const auto output = server_->output();
  return output && output->muted;
}

void SystemAudio::setVolume(float volume) {
  // An output amplified above 100 % elsewhere keeps what it has: raising never lowers it.
  const float clamped = std::clamp(volume, 0.0f, std::max(1.0f, this->volume()));
  // Set before the server is called, so a notice that arrives during the call already falls inside
  // the window.
  suppressUntil_ = clock_.now().addMSecs(kOwnWriteMs);
  if (!isAvailable()) return;
  server_->setVolume(clamped);
  // A volume above zero also lifts the mute; setting zero leaves the mute as it is.
  if (clamped > 0 && isMuted()) setMuted(false);
  // The server echoes the write later than the suppression window may last on a busy
  // machine; what the application set is not an outside change.
  record();
}

void SystemAudio::setMuted(bool muted) {
  suppressUntil_ = clock_.now().addMSecs(kOwnWriteMs);
  if (!isAvailable()) return;
  server_->setMuted(muted);
  record();
}

void SystemAudio::serverChanged(const std::optional<AudioOutputState>& previous) {
  const std::optional<AudioOutputState> current = server_->output();
  if (!current) {
    // The server or its last output went away: nothing is pending for a device that is gone.
    cancelPending();
    lastState_.reset();
  } else if (!previous) {
    record();
  } else if (previous->name != current->name) {
    outputSwitched(*current);
  } else {
    notify(*current);
  }
  // Told last, once the baseline and the pending report already match the new situation.
  if (previous.has_value() != current.has_value() && onAvailabilityChange) {
    onAvailabilityChange();
  }
}

void SystemAudio::outputSwitched(const AudioOutputState& output) {
  // The new device's first volume and mute notices are not the user's doing.
  suppressUntil_ = clock_.now().addMSecs(kOutputSwitchMs);
  // A report still waiting carries the old device's volume.
  cancelPending();
  if (!output.bluetoothAddress.isEmpty() && onOutputChange) {
    onOutputChange(output.bluetoothAddress.left(kAddressLength));
  }
  record();
}

void SystemAudio::notify(const AudioOutputState& output) {
  if (!lastState_ || lastState_->device != output.name) {
    record();
    return;
  }
  const bool changed = std::fabs(lastState_->volume - output.volume) > kVolumeTolerance ||
                       lastState_->muted != output.muted;
  // The baseline moves even for a suppressed change, so a later notice with the same values does
  // not report it.
  lastState_ = State{output.name, output.volume, output.muted};
  if (!changed) return;
  if (clock_.now() <= suppressUntil_) return;
  // Restarts the wait: changes at 0, 0.1 and 0.2 s give one report at 0.5 s, with the last values.
  cancelPending();
  std::weak_ptr<SystemAudio*> weak = self_;
  const float volume = output.volume;
  const bool muted = output.muted;
  pendingNotify_ = scheduler_.after(kDebounce, [weak, volume, muted] {
    const auto self = weak.lock();
    if (!self || !*self) return;
    SystemAudio& audio = **self;
    // Checked again because the window may have moved during the wait: after an outside change at
    // 0 s, an own write at 0.25 s suppresses until 0.35 s, so the report due at 0.3 s is dropped.
    if (audio.clock_.now() <= audio.suppressUntil_ || !audio.onChange) return;
    qCDebug(lcPulse, "Tamberlyn: outside volume change to %.3f%s", double(volume),
            muted ? " (muted)" : "");
    audio.onChange(volume, muted);
  });
}

void SystemAudio::record() {
  const auto output = server_->output();
  if (output) {
    lastState_ = State{output->name, output->volume, output->muted};
  } else {
    lastState_.reset();
  }
}

void SystemAudio::cancelPending() {
  if (pendingNotify_) pendingNotify_->cancel();
  pendingNotify_.reset();
}
