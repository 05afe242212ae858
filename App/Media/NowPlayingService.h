#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Media/ArtworkLoader.h"
#include "Media/MediaPlayerBus.h"
#include "Media/NowPlayingTrack.h"
#include "Services/MediaServices.h"

class Clock;
class Preferences;
class ScheduledWork;
class Scheduler;

// What the desktop's media players are playing: the current track of the preferred player,
// its artwork and two colours from it, a position that runs on between readings, and the
// player commands.
//
// The players are read whenever one appears, goes away or announces a change, and every 5 s.
// Each reading asks every player at once, asynchronously; a reading is applied only when no
// later one was applied before it, so a slow or frozen player never shows an old track and
// never blocks the main thread. A playing track wins; among the "music" players (any but
// Spotify) the playing one, else the last to change, else the first by name; between the two
// sources the one that announced a change last is asked first.
//
// Commands change the shown track at once where the player's answer is predictable
// (play/pause, repeat), protect a chosen repeat mode for 4 s against readings that still
// report the old one, and read the player again shortly after.
//
// Main thread only. Observable properties notify only on change.
class NowPlayingService : public QObject, public NowPlayingPort {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the application model's services")

  Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY trackChanged)
  Q_PROPERTY(QString title READ title NOTIFY trackChanged)
  Q_PROPERTY(QString artist READ artist NOTIFY trackChanged)
  Q_PROPERTY(double duration READ duration NOTIFY trackChanged)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY trackChanged)
  // "off", "all" or "one".
  Q_PROPERTY(QString repeatMode READ repeatModeText NOTIFY trackChanged)
  // The track's player as it names itself ("mpv"), else "Music" or "Spotify"; "player"
  // without a track.
  Q_PROPERTY(QString playerName READ playerName NOTIFY playerNameChanged)
  // An "image://artwork/…" address, empty without artwork.
  Q_PROPERTY(QUrl artwork READ artworkUrl NOTIFY artworkChanged)
  Q_PROPERTY(QColor accentColor READ accentColor NOTIFY accentColorChanged)
  Q_PROPERTY(QVariantList palette READ paletteValues NOTIFY paletteChanged)
  Q_PROPERTY(QDateTime positionSampledAt READ positionSampledAt NOTIFY positionSampledAtChanged)

 public:
  struct Options {
    const Clock* clock = nullptr;         // the system clock when null
    Scheduler* scheduler = nullptr;       // the main loop's timers when null
    Preferences* prefs = nullptr;         // the shared preferences when null
    std::unique_ptr<MediaPlayerBus> bus;  // required
    std::unique_ptr<ArtworkSource> artwork;
    // Starts a player from its desktop entry name ("spotify"); false when it could not.
    std::function<bool(const QString& desktopEntry)> launch;
    double pollSeconds = 5.0;
  };

  explicit NowPlayingService(Options options, QObject* parent = nullptr);
  ~NowPlayingService() override;

  // NowPlayingPort.
  void start() override;
  bool hasTrack() const override { return track_.has_value(); }
  // "playpause", "next track" (or "next"), "previous track" (or "previous"), "play", "pause",
  // "stop". Goes to the track's player, else to the first running player; nothing without one.
  Q_INVOKABLE void send(const QString& command) override;

  // Reads the players again; the answer is applied later.
  Q_INVOKABLE void refresh();
  // Moves the track's player to `seconds`: never before the start, nor past the end when the
  // length is known.
  Q_INVOKABLE void seek(double seconds);
  // Music players: off, all, one, off; Spotify: off and all.
  Q_INVOKABLE void cycleRepeat();
  // Brings the track's player to the front; starts it from its desktop entry only when the
  // player gave no answer or failed to come forward. A player that says it cannot come
  // forward is left alone (starting it again would open a second, empty instance).
  Q_INVOKABLE void openPlayer();
  // Starts a player by desktop entry name (the card's empty state); false when not installed.
  Q_INVOKABLE bool launch(const QString& desktopEntry);
  // 0 without a track; the position while paused; while playing the position plus the time
  // since positionSampledAt, at most the duration.
  Q_INVOKABLE double interpolatedPosition() const;

  const std::optional<NowPlayingTrack>& track() const { return track_; }
  QString title() const { return track_ ? track_->title : QString(); }
  QString artist() const { return track_ ? track_->artist : QString(); }
  double duration() const { return track_ ? track_->duration : 0; }
  bool isPlaying() const { return track_ && track_->isPlaying; }
  QString repeatModeText() const;
  QString playerName() const;
  QImage artwork() const { return artwork_; }
  QUrl artworkUrl() const { return artworkUrl_; }
  QColor accentColor() const { return accentColor_; }
  QList<QColor> palette() const { return palette_; }
  QVariantList paletteValues() const;
  QDateTime positionSampledAt() const { return positionSampledAt_; }

  // The choice among the players' readings (bus name to track): see the class comment.
  // `changeOrder` ranks players by their last change (higher is later).
  static std::optional<NowPlayingTrack> choose(const std::map<QString, NowPlayingTrack>& readings,
                                               std::optional<MediaSource> lastActiveSource,
                                               const QHash<QString, quint64>& changeOrder);

 Q_SIGNALS:
  void trackChanged();
  void playerNameChanged();
  void artworkChanged();
  void accentColorChanged();
  void paletteChanged();
  void positionSampledAtChanged();

 private:
  struct Pending {
    RepeatMode mode = RepeatMode::off;
    QString key;
    QDateTime until;
  };
  struct Round;

  // A player's signal: reads again, at most one such reading in flight (see signalRead*).
  void playerChanged(const QString& busName);
  // Asks every player for its state; `done` (may be empty) runs when the round is over.
  void readPlayers(std::function<void()> done);
  void finish(const Round& round);
  void apply(std::optional<NowPlayingTrack> result);
  void setTrack(std::optional<NowPlayingTrack> track);
  void setSampledAt(const QDateTime& when);
  void readIdentity(const QString& busName);
  void setArtwork(const QImage& image, const QList<QColor>& palette);
  void clearArtwork();
  void schedulePoll();
  void refreshAfter(double seconds);
  // The player a command without a track goes to: the source asked first that runs.
  QString firstRunningPlayer() const;

  // Set once in the constructor.
  const Clock& clock_;
  Scheduler& scheduler_;
  Preferences& prefs_;
  std::unique_ptr<MediaPlayerBus> bus_;
  std::unique_ptr<ArtworkSource> artworkSource_;
  std::function<bool(const QString&)> launch_;
  const double pollSeconds_;

  // Observed state.
  std::optional<NowPlayingTrack> track_;
  QImage artwork_;
  QUrl artworkUrl_;
  QDateTime positionSampledAt_;
  QColor accentColor_;
  QList<QColor> palette_;

  std::optional<Pending> pendingRepeat_;
  std::optional<QString> artworkKey_;  // the track's key and art address of the last load
  std::optional<MediaSource> lastActiveSource_;
  QHash<QString, quint64> changeOrder_;
  QHash<QString, QString> identities_;  // bus name to the player's Identity; empty: unknown
  quint64 changeCount_ = 0;
  quint64 roundsAsked_ = 0;
  quint64 roundsApplied_ = 0;  // also raised when switching off drops the rounds under way
  std::shared_ptr<ScheduledWork> poll_;
  bool started_ = false;
  bool signalReadInFlight_ = false;  // a reading caused by a player's signal is under way
  bool signalReadWanted_ = false;    // more signals came meanwhile; read once more after it
};
