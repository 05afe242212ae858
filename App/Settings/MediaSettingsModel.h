#pragma once

#include <qqmlintegration.h>

#include <QObject>
#include <QString>

#include "Settings/SettingsPoll.h"
#include "Settings/SettingsServices.h"

// The Now Playing, Volume & Brightness and Sounds pages. The two switches that a running
// service must follow at once call it after the preference is stored, once per change made on
// the page: Now Playing refreshes the player service, Volume & Brightness restarts the key
// taps. While the Volume & Brightness page is on screen, whether keys may be grabbed is read
// again every 1.5 s and the taps are restarted when it changed. Main thread.
class MediaSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  Q_PROPERTY(bool nowPlayingEnabled READ nowPlayingEnabled WRITE setNowPlayingEnabled NOTIFY
                 nowPlayingEnabledChanged)
  Q_PROPERTY(bool hudEnabled READ hudEnabled WRITE setHudEnabled NOTIFY hudEnabledChanged)
  Q_PROPERTY(bool keyAccess READ keyAccess NOTIFY keyAccessChanged)
  Q_PROPERTY(QString keyAccessText READ keyAccessText NOTIFY keyAccessChanged)
  Q_PROPERTY(QString hudFooter READ hudFooter NOTIFY keyAccessChanged)
  Q_PROPERTY(
      bool soundsEnabled READ soundsEnabled WRITE setSoundsEnabled NOTIFY soundsEnabledChanged)
  Q_PROPERTY(double soundVolume READ soundVolume WRITE setSoundVolume NOTIFY soundVolumeChanged)

 public:
  MediaSettingsModel(const SettingsServices& services, QObject* parent = nullptr);

  bool nowPlayingEnabled() const;
  void setNowPlayingEnabled(bool value);
  bool hudEnabled() const;
  void setHudEnabled(bool value);
  // Whether the media keys may be grabbed (X11), as last read.
  bool keyAccess() const { return keyAccess_; }
  // "Allowed", or why not: "Not available on Wayland".
  QString keyAccessText() const;
  QString hudFooter() const;
  bool soundsEnabled() const;
  void setSoundsEnabled(bool value);
  double soundVolume() const;
  void setSoundVolume(double value);

  // Plays a cue as a preview: "done" or "needsYou".
  Q_INVOKABLE void preview(const QString& cue);

  // The Volume & Brightness page comes on screen (reads the key access and starts its poll)
  // or leaves it (stops the poll).
  void hudShown();
  void hudHidden();
  bool isPolling() const { return poll_.isRunning(); }

 Q_SIGNALS:
  void nowPlayingEnabledChanged();
  void hudEnabledChanged();
  void keyAccessChanged();
  void soundsEnabledChanged();
  void soundVolumeChanged();

 private:
  bool readKeyAccess();
  void tick();

  const SettingsServices services_;
  bool keyAccess_ = false;
  SettingsPoll poll_;
};
