// The hardware keys: the level keys and their glide, the space key over the open island, and
// starting both taps.
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "AppModel.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"

namespace {

using Key = MediaKeyTap::Key;

constexpr double kLevelSeconds = 1.6;
constexpr float kStep = 1.0f / 16;
constexpr float kFineStep = 1.0f / 64;
// A glide step continues from the level the previous step set, not from a reading that may
// lag behind it, when that step is this recent.
constexpr qint64 kGlideMemoryMs = 150;
constexpr double kTrustPollSeconds = 2.0;
// The island may open under a pointer that has just stopped (the hover delay).
constexpr qint64 kPointerSettleMs = 1000;

bool isUp(Key key) {
  return key == Key::volumeUp || key == Key::brightnessUp || key == Key::keyboardUp;
}

bool isVolume(Key key) { return key == Key::volumeUp || key == Key::volumeDown; }
bool isBrightness(Key key) { return key == Key::brightnessUp || key == Key::brightnessDown; }
bool isKeyboard(Key key) { return key == Key::keyboardUp || key == Key::keyboardDown; }

}  // namespace

bool AppModel::canServe(Key key) const {
  if (!prefs_->hudEnabled()) return false;
  if (isBrightness(key)) return brightness_->level().has_value();
  if (isKeyboard(key)) return keyboardBacklight_->level().has_value();
  return audio_->isAvailable();
}

bool AppModel::handleKey(Key key, bool fine) {
  if (!prefs_->hudEnabled()) return false;
  const float step = fine ? kFineStep : kStep;
  const float signedStep = isUp(key) ? step : -step;
  if (isBrightness(key) || isKeyboard(key)) {
    LevelControlPort& control = isBrightness(key) ? *brightness_ : *keyboardBacklight_;
    const std::optional<float> level = control.adjust(signedStep, /*snap=*/true);
    if (!level) return false;
    flash(isBrightness(key) ? TransientActivity::brightness(*level)
                            : TransientActivity::keyboardBrightness(*level),
          kLevelSeconds);
    return true;
  }
  // Without an output there is no level to change, and showing "0" would be wrong.
  if (!audio_->isAvailable()) return false;
  if (key == Key::mute) {
    audio_->setMuted(!audio_->isMuted());
  } else {
    // std::round rounds half away from zero, which keeps the volume on the step's grid.
    const float volume = step * std::round((audio_->volume() + signedStep) / step);
    audio_->setVolume(volume);
    if (key == Key::volumeUp && audio_->isMuted()) audio_->setMuted(false);
  }
  flash(TransientActivity::volume(audio_->volume(), audio_->isMuted()), kLevelSeconds);
  return true;
}

void AppModel::glide(Key key, float amount) {
  if (!prefs_->hudEnabled() || key == Key::mute) return;
  std::optional<float> current;
  if (isVolume(key)) {
    if (audio_->isAvailable()) current = audio_->volume();
  } else {
    current = (isBrightness(key) ? *brightness_ : *keyboardBacklight_).level();
  }
  if (!current) return;
  const QDateTime now = clock_.now();
  const float base =
      glideLevel_ && glideLevel_->key == key && glideLevel_->at.msecsTo(now) < kGlideMemoryMs
          ? glideLevel_->value
          : *current;
  const float level = std::clamp(isUp(key) ? base + amount : base - amount, 0.0f, 1.0f);
  glideLevel_ = GlideLevel{key, level, now};
  if (isVolume(key)) {
    audio_->setVolume(level);
    if (key == Key::volumeUp && audio_->isMuted()) audio_->setMuted(false);
    flash(TransientActivity::volume(level, audio_->isMuted()), kLevelSeconds);
    return;
  }
  LevelControlPort& control = isBrightness(key) ? *brightness_ : *keyboardBacklight_;
  if (!control.adjust(level - *current, /*snap=*/false)) return;
  flash(isBrightness(key) ? TransientActivity::brightness(level)
                          : TransientActivity::keyboardBrightness(level),
        kLevelSeconds);
}

void AppModel::startKeyTapIfPossible() {
  setHasAccessibility(isTrusted_());
  startSpaceTap();
  if (!prefs_->hudEnabled()) {
    keyTap_->stop();
    return;
  }
  if (keyTap_->start()) {
    // Already running: what the model can serve may have changed since.
    keyTap_->refresh();
    return;
  }
  if (!accessibilityWatcher_ && keyTap_->availability() == KeyGrab::Availability::notYet) {
    watchForTrust();
  }
}

void AppModel::watchForTrust() {
  QPointer<AppModel> self(this);
  accessibilityWatcher_ = scheduler_.after(kTrustPollSeconds, [self] {
    if (!self) return;
    if (!self->isTrusted_()) {
      self->watchForTrust();
      return;
    }
    self->accessibilityWatcher_.reset();
    self->setHasAccessibility(true);
    self->startSpaceTap();
    if (self->prefs_->hudEnabled()) self->keyTap_->start();
  });
}

bool AppModel::wantsSpaceKey() const {
  if (isEditingText) return false;
  const auto notch = notch_.lock();
  if (notch && notch->isTyping()) return false;
  if (!nowPlaying_->hasTrack()) return false;
  // An open island is asked about first: the pointer's position is a round trip to the server.
  return notch && notch->isAnyIslandOpen() && notch->isPointerOverOpenIsland();
}

void AppModel::startSpaceTap() {
  QPointer<AppModel> self(this);
  spaceTap_->shouldHandle = [self] { return self && self->wantsSpaceKey(); };
  spaceTap_->onPress = [self] {
    if (self) self->nowPlaying_->send(QStringLiteral("playpause"));
  };
  spaceTap_->keepWatching = [self] {
    if (!self) return false;
    const auto notch = self->notch_.lock();
    if (notch && notch->isAnyIslandOpen()) return true;
    return self->lastPointerMove_.isValid() &&
           self->lastPointerMove_.msecsTo(self->clock_.now()) < kPointerSettleMs;
  };
  spaceTap_->start();
}

void AppModel::pointerMoved() {
  lastPointerMove_ = clock_.now();
  spaceTap_->update();
}
