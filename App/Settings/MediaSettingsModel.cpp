/*
 * Connects the media, key and sound settings to Preferences and to optional service callbacks. The
 * settings themselves stay in Preferences, whose signals are forwarded; keyAccess_ holds only the
 * last answer about grabbing keys. hudShown() reads that answer and starts the poll, tick() reads
 * it again, and hudHidden() stops the poll.
 */
#include "Settings/MediaSettingsModel.h"

#include <algorithm>

#include "Preferences/Preferences.h"

namespace {
constexpr double kKeyAccessPollSeconds = 1.5;
}

MediaSettingsModel::MediaSettingsModel(const SettingsServices& services, QObject* parent)
    : QObject(parent),
      services_(services),
      poll_(services.scheduler, kKeyAccessPollSeconds, [this] { tick(); }) {
  Preferences* prefs = services_.prefs;
  connect(prefs, &Preferences::nowPlayingEnabledChanged, this,
          &MediaSettingsModel::nowPlayingEnabledChanged);
  connect(prefs, &Preferences::hudEnabledChanged, this, &MediaSettingsModel::hudEnabledChanged);
  connect(prefs, &Preferences::soundsEnabledChanged, this,
          &MediaSettingsModel::soundsEnabledChanged);
  connect(prefs, &Preferences::soundVolumeChanged, this, &MediaSettingsModel::soundVolumeChanged);
  // The result is ignored, so a first answer of true does not restart the key taps.
  readKeyAccess();
}

bool MediaSettingsModel::nowPlayingEnabled() const { return services_.prefs->nowPlayingEnabled(); }

void MediaSettingsModel::setNowPlayingEnabled(bool value) {
  // An unchanged value returns early, which spares the service a needless refresh. The preference
  // is stored before the callback so that a service reading it there finds the new value.
  if (value == nowPlayingEnabled()) return;
  services_.prefs->setNowPlayingEnabled(value);
  if (services_.refreshNowPlaying) services_.refreshNowPlaying();
}

bool MediaSettingsModel::hudEnabled() const { return services_.prefs->hudEnabled(); }

void MediaSettingsModel::setHudEnabled(bool value) {
  if (value == hudEnabled()) return;
  services_.prefs->setHudEnabled(value);
  // Called after switching off as well as on, so the taps can follow either change.
  if (services_.startKeyTap) services_.startKeyTap();
}

QString MediaSettingsModel::keyAccessText() const {
  return keyAccess_ ? QStringLiteral("Allowed") : QStringLiteral("Not available on Wayland");
}

QString MediaSettingsModel::hudFooter() const {
  return keyAccess_ ? QStringLiteral(
                          "Tamberlyn controls the volume and brightness keys. The "
                          "desktop's own popup does not show.")
                    : QStringLiteral(
                          "Without keyboard access, the island shows changes and the "
                          "desktop's own popup shows too.");
}

bool MediaSettingsModel::soundsEnabled() const { return services_.prefs->soundsEnabled(); }

void MediaSettingsModel::setSoundsEnabled(bool value) { services_.prefs->setSoundsEnabled(value); }

double MediaSettingsModel::soundVolume() const { return services_.prefs->soundVolume(); }

void MediaSettingsModel::setSoundVolume(double value) {
  services_.prefs->setSoundVolume(std::clamp(value, 0.0, 1.0));
}

void MediaSettingsModel::preview(const QString& cue) {
  // Without a play callback nothing sounds, and a cue name that matches neither text is ignored.
  if (!services_.play) return;
  if (cue == QLatin1String("done")) services_.play(SoundEngine::Cue::done);
  if (cue == QLatin1String("needsYou")) services_.play(SoundEngine::Cue::needsYou);
}

void MediaSettingsModel::hudShown() {
  readKeyAccess();
  poll_.start();
}

void MediaSettingsModel::hudHidden() { poll_.stop(); }

bool MediaSettingsModel::readKeyAccess() {
  // A missing mayGrabKeys callback counts as no access.
  const bool access = services_.mayGrabKeys && services_.mayGrabKeys();
  if (access == keyAccess_) return false;
  // Stored before the signal, because the properties notified by it read keyAccess_ again.
  keyAccess_ = access;
  Q_EMIT keyAccessChanged();
  return true;
}

void MediaSettingsModel::tick() {
  // The reading must stand first in the condition: it then updates the page even when there is no
  // startKeyTap callback.
  if (readKeyAccess() && services_.startKeyTap) services_.startKeyTap();
}
