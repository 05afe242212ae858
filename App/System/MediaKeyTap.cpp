#include "System/MediaKeyTap.h"

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"

namespace {

using Key = MediaKeyTap::Key;

constexpr Key kKeys[] = {Key::volumeUp,       Key::volumeDown, Key::mute,        Key::brightnessUp,
                         Key::brightnessDown, Key::keyboardUp, Key::keyboardDown};

constexpr double kGlideDelay = 0.1;
constexpr double kTick = 1.0 / 60;
constexpr double kGlideLimit = 4.0;
// How often a key another client holds is asked for again: a grab refused costs one round
// trip to the server.
constexpr double kRetryInterval = 5.0;

double seconds(const QDateTime& from, const QDateTime& to) { return from.msecsTo(to) / 1000.0; }

}  // namespace

quint32 MediaKeyTap::keysym(Key key) {
  switch (key) {
    case Key::volumeUp:
      return 0x1008FF13;  // XF86AudioRaiseVolume
    case Key::volumeDown:
      return 0x1008FF11;  // XF86AudioLowerVolume
    case Key::mute:
      return 0x1008FF12;  // XF86AudioMute
    case Key::brightnessUp:
      return 0x1008FF02;  // XF86MonBrightnessUp
    case Key::brightnessDown:
      return 0x1008FF03;  // XF86MonBrightnessDown
    case Key::keyboardUp:
      return 0x1008FF05;  // XF86KbdBrightnessUp
    case Key::keyboardDown:
      return 0x1008FF06;  // XF86KbdBrightnessDown
  }
  return 0;
}

MediaKeyTap::MediaKeyTap(std::unique_ptr<KeyGrab> grab, const Clock& clock, Scheduler& scheduler)
    : grab_(std::move(grab)),
      clock_(clock),
      scheduler_(scheduler),
      self_(std::make_shared<MediaKeyTap*>(this)) {
  grab_->onKey = [this](const KeyGrab::KeyEvent& event) { process(event); };
}

MediaKeyTap::~MediaKeyTap() {
  *self_ = nullptr;
  if (repeatTimer_) repeatTimer_->cancel();
  if (retry_) retry_->cancel();
}

bool MediaKeyTap::start() {
  if (running_) return true;
  if (grab_->availability() != KeyGrab::Availability::available) return false;
  running_ = true;
  refresh();
  return true;
}

void MediaKeyTap::stop() {
  running_ = false;
  for (Key key : kKeys) grab_->release(keysym(key));
  retryLater(false);
}

void MediaKeyTap::refresh() {
  if (!running_) return;
  bool refused = false;
  for (Key key : kKeys) {
    if (canServe && canServe(key)) {
      if (!grab_->grab(keysym(key), KeyGrab::Modifiers::any)) refused = true;
    } else {
      grab_->release(keysym(key));
    }
  }
  // Nothing says when another client lets a key go: ask again now and then.
  retryLater(refused);
}

void MediaKeyTap::retryLater(bool wanted) {
  if (!wanted) {
    if (retry_) retry_->cancel();
    retry_.reset();
    return;
  }
  if (retry_ && !retry_->isCancelled()) return;
  std::weak_ptr<MediaKeyTap*> weak = self_;
  retry_ = scheduler_.after(kRetryInterval, [weak] {
    const auto self = weak.lock();
    if (!self || !*self) return;
    (*self)->retry_.reset();
    (*self)->refresh();
  });
}

void MediaKeyTap::process(const KeyGrab::KeyEvent& event) {
  std::optional<Key> key;
  for (Key candidate : kKeys) {
    if (keysym(candidate) == event.keysym) key = candidate;
  }
  if (!key) return;
  if (!event.pressed) {
    if (heldKey_ == key) endGlide();
    return;
  }
  // The glide runs on its own timer; the keyboard's repeats add nothing.
  if (event.repeat || !handler) return;
  const bool fine = event.alt && event.shift;
  if (handler(*key, fine)) {
    if (glides(*key)) startRepeating(*key, fine);
    return;
  }
  // The press was taken from the desktop all the same; give the key back for the next one.
  refresh();
}

void MediaKeyTap::startRepeating(Key key, bool fine) {
  endGlide();
  heldKey_ = key;
  std::weak_ptr<MediaKeyTap*> weak = self_;
  repeatTimer_ = scheduler_.after(kGlideDelay, [weak, key, fine] {
    const auto self = weak.lock();
    if (!self || !*self) return;
    MediaKeyTap& tap = **self;
    if (tap.heldKey_ != key) return;
    tap.glideStart_ = tap.lastTick_ = tap.clock_.now();
    tap.repeatTimer_ = tap.scheduler_.after(kTick, [weak, key, fine] {
      if (const auto self = weak.lock(); self && *self) (*self)->tick(key, fine);
    });
  });
}

void MediaKeyTap::tick(Key key, bool fine) {
  if (heldKey_ != key) return;
  const QDateTime now = clock_.now();
  const double held = seconds(glideStart_, now);
  if (held > kGlideLimit) {
    endGlide();
    return;
  }
  const double dt = seconds(lastTick_, now);
  lastTick_ = now;
  // The speed rises from 0.4 to 1.0 of the full range per second over the first half second.
  const float factor = fine ? 0.25f : 1.0f;
  if (glideHandler) {
    glideHandler(key, factor * float((std::min(2 * held, 1.0) * 0.6 + 0.4) * dt));
  }
  if (heldKey_ != key) return;
  std::weak_ptr<MediaKeyTap*> weak = self_;
  repeatTimer_ = scheduler_.after(kTick, [weak, key, fine] {
    if (const auto self = weak.lock(); self && *self) (*self)->tick(key, fine);
  });
}

void MediaKeyTap::endGlide() {
  heldKey_.reset();
  if (repeatTimer_) repeatTimer_->cancel();
  repeatTimer_.reset();
}
