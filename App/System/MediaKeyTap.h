#pragma once

#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/KeyGrab.h"

class Clock;
class Scheduler;
class ScheduledWork;

// The hardware volume, mute, display-brightness and keyboard-light keys, taken from the
// desktop so that the island can show the level instead of the desktop's own display. Each
// press goes to `handler`; while a level key that the handler took is held, a glide moves the
// level smoothly through `glideHandler`, about 60 times a second from 0.1 s after the press
// until the release or for at most 4 s.
//
// A grabbed key never reaches the desktop, so only the keys `canServe` accepts are grabbed;
// refresh() grabs and releases keys to follow it. A key another client grabbed first stays
// with that client, and is asked for again every few seconds while it is wanted, so that it is
// taken once that client lets it go. Main thread only.
class MediaKeyTap {
 public:
  enum class Key {
    volumeUp,
    volumeDown,
    mute,
    brightnessUp,
    brightnessDown,
    keyboardUp,
    keyboardDown
  };

  // The keysym of each key.
  static quint32 keysym(Key key);
  // Every key but mute glides when held.
  static bool glides(Key key) { return key != Key::mute; }

  MediaKeyTap(std::unique_ptr<KeyGrab> grab, const Clock& clock, Scheduler& scheduler);
  ~MediaKeyTap();
  MediaKeyTap(const MediaKeyTap&) = delete;
  MediaKeyTap& operator=(const MediaKeyTap&) = delete;

  // Whether keys can be grabbed on this desktop (connects on first use).
  KeyGrab::Availability availability() { return grab_->availability(); }
  // Starts taking the keys `canServe` accepts. True at once when running; false, taking
  // nothing, when keys cannot be grabbed.
  bool start();
  // Gives every key back. A glide that runs is not stopped: it ends at the release or its
  // time limit.
  void stop();
  bool isRunning() const { return running_; }
  // Grabs the keys `canServe` accepts now and releases the others. Nothing when stopped.
  void refresh();
  // The key is grabbed now.
  bool isTaken(Key key) const { return grab_->isGrabbed(keysym(key)); }

  // The model's answer to a press (fine: Shift and Alt held): true when it took the key.
  std::function<bool(Key key, bool fine)> handler;
  // The model's step for a held key: a positive change of the level in the key's direction.
  std::function<void(Key key, float amount)> glideHandler;
  // Whether the model can serve the key now.
  std::function<bool(Key key)> canServe;

 private:
  void process(const KeyGrab::KeyEvent& event);
  void startRepeating(Key key, bool fine);
  void tick(Key key, bool fine);
  void endGlide();
  // Runs refresh() again a while later when `wanted` (a key was refused); else cancels that.
  void retryLater(bool wanted);

  const std::unique_ptr<KeyGrab> grab_;
  const Clock& clock_;
  Scheduler& scheduler_;
  bool running_ = false;
  std::optional<Key> heldKey_;
  std::shared_ptr<ScheduledWork> repeatTimer_;
  std::shared_ptr<ScheduledWork> retry_;
  QDateTime glideStart_;
  QDateTime lastTick_;
  // Scheduled work holds this weakly.
  std::shared_ptr<MediaKeyTap*> self_;
};
