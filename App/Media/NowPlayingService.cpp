/*
 * Keeps one shown track up to date from the asynchronous answers of several players. Bus signals,
 * the poll and the follow-ups of commands lead to readPlayers(), which opens a numbered Round; its
 * last answer calls finish(), which drops outdated rounds and hands the result of choose() to
 * apply(). That step shields a pending repeat mode, then updates track, sample time and artwork
 * through setters that notify on change. Commands go to the bus directly, and some alter the track
 * beforehand through the same setTrack(). Answers reach the service through a QPointer, since they
 * may arrive after it is gone.
 */
#include "Media/NowPlayingService.h"

#include <QDBusObjectPath>
#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "Media/ArtworkImages.h"
#include "Media/ArtworkPalette.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"

Q_DECLARE_LOGGING_CATEGORY(lcMpris)

namespace {

constexpr double kPendingSeconds = 4.0;
constexpr double kCommandRereadSeconds = 0.25;
constexpr double kRepeatRereadSeconds = 0.3;

const QString kPlayer = QLatin1String(MediaPlayerBus::kPlayerInterface);
const QString kRoot = QLatin1String(MediaPlayerBus::kRootInterface);
constexpr qsizetype kIdentityLength = 40;

}  // namespace

// One reading of every player, asked at once.
struct NowPlayingService::Round {
  // Grows with each round asked, so comparing two ids tells which round was asked later.
  quint64 id = 0;
  // Players still to answer. A failed read counts down as well, so one silent player does not keep
  // the others' readings back for good.
  int waiting = 0;
  // Sorted by bus name, which settles ties in choose(). A player without a usable track has no
  // entry.
  std::map<QString, NowPlayingTrack> readings;
  std::function<void()> done;  // called once every player answered or failed
};

// The clock, scheduler and preferences are kept as references, so those passed in must outlive the
// service. clock_ is declared before positionSampledAt_, whose initializer already reads it.
NowPlayingService::NowPlayingService(Options options, QObject* parent)
    : QObject(parent),
      clock_(options.clock ? *options.clock : Clock::system()),
      scheduler_(options.scheduler ? *options.scheduler : Scheduler::main()),
      prefs_(options.prefs ? *options.prefs : Preferences::shared()),
      bus_(std::move(options.bus)),
      artworkSource_(std::move(options.artwork)),
      launch_(std::move(options.launch)),
      pollSeconds_(options.pollSeconds),
      positionSampledAt_(clock_.now()),
      accentColor_(ArtworkPalette::defaultPalette().constFirst()),
      palette_(ArtworkPalette::defaultPalette()) {}

NowPlayingService::~NowPlayingService() {
  // Only the poll needs cancelling; delayed rereads and late answers find their QPointer empty.
  if (poll_) poll_->cancel();
}

void NowPlayingService::start() {
  if (started_ || !bus_) return;
  started_ = true;
  // The handlers are set before the bus starts, so an announcement made during its start is not
  // lost. The poll stops itself when no player is left, and a null poll_ tells this handler to
  // begin it again.
  bus_->onPlayersChanged = [this](const QString&) {
    refresh();
    if (!poll_) schedulePoll();
  };
  bus_->onPlayerChanged = [this](const QString& busName) { playerChanged(busName); };
  connect(&prefs_, &Preferences::nowPlayingEnabledChanged, this, &NowPlayingService::refresh);
  bus_->start();
  schedulePoll();
  refresh();
}

void NowPlayingService::schedulePoll() {
  // Players announce their changes and their arrival; the poll only catches one that changed
  // without a word, so with no player there is nothing to poll and the process sleeps.
  const QStringList players = bus_->players();
  // An empty list counts as "none" too. Resetting poll_ keeps it non-null only while a poll is
  // scheduled.
  if (std::none_of(players.begin(), players.end(),
                   [](const QString& name) { return mediaSourceOfBus(name).has_value(); })) {
    poll_.reset();
    return;
  }
  QPointer<NowPlayingService> self(this);
  // Each call schedules a single poll, which schedules its successor after asking for a reading.
  poll_ = scheduler_.after(pollSeconds_, [self] {
    if (!self) return;
    self->refresh();
    self->schedulePoll();
  });
}

void NowPlayingService::playerChanged(const QString& busName) {
  // The change is ranked before the check for a running read, so a signal merged into a later
  // reading still counts in the choice.
  if (const auto source = mediaSourceOfBus(busName)) {
    lastActiveSource_ = source;
    changeOrder_[busName] = ++changeCount_;
  }
  // A player may signal thousands of times a second: one reading at a time, and one more
  // after it for whatever changed meanwhile.
  if (signalReadInFlight_) {
    signalReadWanted_ = true;
    return;
  }
  // Set before readPlayers(), which may call back at once when there are no players or the feature
  // is off. Set afterwards, the flag would stay true and block later signals.
  signalReadInFlight_ = true;
  QPointer<NowPlayingService> self(this);
  readPlayers([self] {
    if (!self) return;
    self->signalReadInFlight_ = false;
    // The wish is cleared before the next reading starts, so signals during that one can ask for
    // another. A thousand signals during one reading thus cost one more reading, not a thousand.
    if (std::exchange(self->signalReadWanted_, false)) self->playerChanged(QString());
  });
}

void NowPlayingService::refresh() { readPlayers({}); }

void NowPlayingService::readPlayers(std::function<void()> done) {
  if (!prefs_.nowPlayingEnabled()) {
    // Readings asked before the switch must not bring the track back.
    roundsApplied_ = roundsAsked_;
    // Resetting the artwork key makes a load under way fail its key check, and lets the same track
    // load its artwork again once readings are switched back on.
    if (track_) {
      setTrack(std::nullopt);
      clearArtwork();
      artworkKey_.reset();
    }
    // Must run here as well: playerChanged() clears its in-flight flag in this callback.
    if (done) done();
    return;
  }
  auto round = std::make_shared<Round>();
  round->id = ++roundsAsked_;
  round->done = std::move(done);
  QStringList players = bus_->players();
  players.erase(std::remove_if(players.begin(), players.end(),
                               [](const QString& name) { return !mediaSourceOfBus(name); }),
                players.end());
  // The full count is set before the first read. Counting up inside the loop would let an
  // immediate answer close the round too early.
  round->waiting = int(players.size());
  // With nobody to ask, no answer would ever close the round, so it is finished here with no
  // readings, which clears the shown track.
  if (players.isEmpty()) {
    finish(*round);
    if (round->done) round->done();
    return;
  }

  QPointer<NowPlayingService> self(this);
  for (const QString& name : players) {
    bus_->read(name, kPlayer, [self, round, name](std::optional<QVariantMap> properties) {
      if (!self) return;
      if (properties) {
        if (auto track = NowPlayingTrack::fromMpris(*properties, name)) {
          round->readings.emplace(name, std::move(*track));
        }
      }
      // The callbacks share the round, and the last answer closes it. `done` runs after finish(),
      // so a follow-up reading starts with this one already dealt with.
      if (--round->waiting == 0) {
        self->finish(*round);
        if (round->done) round->done();
      }
    });
  }
}

void NowPlayingService::finish(const Round& round) {
  // If round 5 is applied before round 4 is complete, round 4 fails this test and is dropped. The
  // preference is checked again because it may have been switched off since the round was asked.
  if (round.id <= roundsApplied_ || !prefs_.nowPlayingEnabled()) return;
  roundsApplied_ = round.id;
  apply(choose(round.readings, lastActiveSource_, changeOrder_));
}

std::optional<NowPlayingTrack> NowPlayingService::choose(
    const std::map<QString, NowPlayingTrack>& readings, std::optional<MediaSource> lastActiveSource,
    const QHash<QString, quint64>& changeOrder) {
  // The music players: playing first, then the later change, then the name (the map's order).
  const NowPlayingTrack* music = nullptr;
  const NowPlayingTrack* spotify = nullptr;
  // Strictly better only: on a tie the track met first, with the lower name, stays. A player that
  // never announced a change ranks 0, behind those that did.
  auto better = [&](const NowPlayingTrack& a, const NowPlayingTrack& b) {
    if (a.isPlaying != b.isPlaying) return a.isPlaying;
    return changeOrder.value(a.busName) > changeOrder.value(b.busName);
  };
  for (const auto& [name, track] : readings) {
    if (track.source == MediaSource::spotify) {
      spotify = &track;
    } else if (!music || better(track, *music)) {
      music = &track;
    }
  }
  std::vector<const NowPlayingTrack*> order;
  // Without any announced change the music players come first.
  if (lastActiveSource == MediaSource::spotify) {
    order = {spotify, music};
  } else {
    order = {music, spotify};
  }
  // Two passes, so that playing outweighs the order: with Spotify last active but paused and a
  // music player playing, the music player is returned. Only when nothing plays does the order
  // alone decide.
  for (const auto* track : order) {
    if (track && track->isPlaying) return *track;
  }
  for (const auto* track : order) {
    if (track) return *track;
  }
  return std::nullopt;
}

void NowPlayingService::apply(std::optional<NowPlayingTrack> result) {
  const QDateTime now = clock_.now();
  // A repeat mode chosen at second 0 replaces the "off" that a reading at 0.3 s may still report.
  // From the first reading after 4 s on, the player's own answer counts. A reading of another
  // track is not altered.
  if (pendingRepeat_) {
    if (pendingRepeat_->until < now) {
      pendingRepeat_.reset();
    } else if (result && result->trackKey() == pendingRepeat_->key) {
      result->repeatMode = pendingRepeat_->mode;
    }
  }
  // An equal reading keeps the old sample time, so the shown position runs on from there instead
  // of jumping back to the reported one.
  if (result != track_) {
    setTrack(result);
    setSampledAt(now);
  }
  if (!result) {
    clearArtwork();
    artworkKey_.reset();
    return;
  }
  // The art address is part of the key: a player may publish a track first and its artwork
  // a moment later, and that address must still be loaded for the track.
  const QString key = result->trackKey() + u'|' + result->artUrl;
  if (artworkKey_ == key) return;
  // Stored before the load starts, because the answer is accepted only if its key is still the
  // current one. The previous artwork stays shown until then.
  artworkKey_ = key;
  if (!artworkSource_) return;
  QPointer<NowPlayingService> self(this);
  artworkSource_->load({result->artUrl, result->artist, result->album, result->title},
                       [self, key](ArtworkResult loaded) {
                         // A load for a track that is no longer shown is dropped.
                         if (!self || self->artworkKey_ != key) return;
                         self->setArtwork(loaded.image, loaded.palette);
                       });
}

void NowPlayingService::setTrack(std::optional<NowPlayingTrack> track) {
  if (track == track_) return;
  // Taken before the track is replaced, since the name derives from it and is announced only if it
  // differs.
  const QString name = playerName();
  track_ = std::move(track);
  Q_EMIT trackChanged();
  if (playerName() != name) Q_EMIT playerNameChanged();
  if (track_ && !identities_.contains(track_->busName)) readIdentity(track_->busName);
}

void NowPlayingService::readIdentity(const QString& busName) {
  // The empty entry marks the player as asked. If the read fails it stays, and playerName() uses
  // the name of the source.
  identities_.insert(busName, QString());  // asked once per player
  QPointer<NowPlayingService> self(this);
  bus_->read(busName, kRoot, [self, busName](std::optional<QVariantMap> root) {
    if (!self || !root) return;
    // The player's own name, as a line of plain text of reasonable length.
    const QString identity =
        root->value(QStringLiteral("Identity")).toString().simplified().left(kIdentityLength);
    // The answer may concern a player that is no longer shown, and then the visible name does not
    // change.
    const QString before = self->playerName();
    self->identities_.insert(busName, identity);
    if (self->playerName() != before) Q_EMIT self->playerNameChanged();
  });
}

void NowPlayingService::setSampledAt(const QDateTime& when) {
  if (when == positionSampledAt_) return;
  positionSampledAt_ = when;
  Q_EMIT positionSampledAtChanged();
}

void NowPlayingService::setArtwork(const QImage& image, const QList<QColor>& palette) {
  // Anything but exactly two colours is replaced by the default palette, so the accent can be
  // taken from the first entry.
  const QList<QColor> colours = palette.size() == 2 ? palette : ArtworkPalette::defaultPalette();
  if (image != artwork_ || image.isNull() != artwork_.isNull()) {
    artwork_ = image;
    artworkUrl_ = ArtworkImages::publish(image);
    Q_EMIT artworkChanged();
  }
  if (colours.constFirst() != accentColor_) {
    accentColor_ = colours.constFirst();
    Q_EMIT accentColorChanged();
  }
  if (colours != palette_) {
    palette_ = colours;
    Q_EMIT paletteChanged();
  }
}

void NowPlayingService::clearArtwork() {
  // Only the image is cleared; accent and palette keep their colours until the next artwork sets
  // them.
  if (artwork_.isNull() && artworkUrl_.isEmpty()) return;
  artwork_ = QImage();
  artworkUrl_ = QUrl();
  Q_EMIT artworkChanged();
}

double NowPlayingService::interpolatedPosition() const {
  if (!track_) return 0;
  const double position = std::isfinite(track_->position) ? std::max(track_->position, 0.0) : 0;
  if (!track_->isPlaying) return position;
  // Read at 30 s and sampled 2.5 s ago, a playing track of 200 s is at 32.5 s; one of 31 s stays
  // at 31. A clock set back gives a negative time, which counts as 0.
  const double elapsed = positionSampledAt_.msecsTo(clock_.now()) / 1000.0;
  const double duration = std::isfinite(track_->duration) ? std::max(track_->duration, 0.0) : 0;
  return std::clamp(position + std::max(elapsed, 0.0), 0.0, duration);
}

QString NowPlayingService::repeatModeText() const {
  switch (track_ ? track_->repeatMode : RepeatMode::off) {
    case RepeatMode::all:
      return QStringLiteral("all");
    case RepeatMode::one:
      return QStringLiteral("one");
    case RepeatMode::off:
      break;
  }
  return QStringLiteral("off");
}

QString NowPlayingService::playerName() const {
  if (!track_) return QStringLiteral("player");
  const QString identity = identities_.value(track_->busName);
  return identity.isEmpty() ? mediaSourceName(track_->source) : identity;
}

QVariantList NowPlayingService::paletteValues() const {
  QVariantList values;
  for (const QColor& colour : palette_) values << colour;
  return values;
}

// Commands.

QString NowPlayingService::firstRunningPlayer() const {
  QString music;
  QString spotify;
  quint64 latest = 0;
  for (const QString& name : bus_->players()) {
    const auto source = mediaSourceOfBus(name);
    if (source == MediaSource::spotify) {
      spotify = name;
    } else if (source && (music.isEmpty() || changeOrder_.value(name) > latest)) {
      music = name;
      latest = changeOrder_.value(name);
    }
  }
  // Spotify is taken when it announced the last change, or when no music player runs.
  if (lastActiveSource_ == MediaSource::spotify && !spotify.isEmpty()) return spotify;
  return music.isEmpty() ? spotify : music;
}

void NowPlayingService::refreshAfter(double seconds) {
  QPointer<NowPlayingService> self(this);
  scheduler_.after(seconds, [self] {
    if (self) self->refresh();
  });
}

void NowPlayingService::send(const QString& command) {
  static const QHash<QString, QString> methods = {
      {QStringLiteral("playpause"), QStringLiteral("PlayPause")},
      {QStringLiteral("next track"), QStringLiteral("Next")},
      {QStringLiteral("next"), QStringLiteral("Next")},
      {QStringLiteral("previous track"), QStringLiteral("Previous")},
      {QStringLiteral("previous"), QStringLiteral("Previous")},
      {QStringLiteral("play"), QStringLiteral("Play")},
      {QStringLiteral("pause"), QStringLiteral("Pause")},
      {QStringLiteral("stop"), QStringLiteral("Stop")},
  };
  // An unknown command looks up an empty method and is refused before anything is sent.
  const QString method = methods.value(command);
  if (method.isEmpty()) {
    qCWarning(lcMpris) << "Tamberlyn: unknown player command" << command;
    return;
  }
  const QString target = track_ ? track_->busName : firstRunningPlayer();
  if (target.isEmpty()) return;
  if (command == QLatin1String("playpause") && track_) {
    NowPlayingTrack changed = *track_;
    // The running position is stored with a new sample time. If a track read at 30 s is paused 2 s
    // later, it stays at 32; without this it would jump back to 30.
    changed.position = interpolatedPosition();
    changed.isPlaying = !changed.isPlaying;
    setSampledAt(clock_.now());
    setTrack(changed);
  }
  QPointer<NowPlayingService> self(this);
  // The players are read again whether or not the call succeeded, so a guessed state that proved
  // wrong is corrected.
  bus_->call(target, kPlayer, method, {}, [self](bool) {
    if (self) self->refreshAfter(kCommandRereadSeconds);
  });
}

void NowPlayingService::seek(double seconds) {
  if (!track_) return;
  const double duration = std::isfinite(track_->duration) ? std::max(track_->duration, 0.0) : 0;
  // A track whose length is not known (yet) is only kept from going below the start.
  double target = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0;
  if (duration > 0) target = std::min(target, duration);
  // MPRIS counts in microseconds: 12.5 s becomes 12500000.
  const auto micro = qlonglong(std::llround(target * 1e6));
  // Bus name and track id are copied, because another track may be shown by the time the first
  // call is answered.
  const QString busName = track_->busName;
  const QString trackId = track_->trackId;
  // The distance for the fallback is fixed now, from the shown position: from 30 s to a target of
  // 45 s it is 15000000.
  const auto offset = qlonglong(std::llround((target - interpolatedPosition()) * 1e6));
  QPointer<NowPlayingService> self(this);
  auto reread = [self](bool) {
    if (self) self->refresh();
  };
  auto relative = [self, busName, offset, reread](bool) {
    if (self) {
      self->bus_->call(busName, kPlayer, QStringLiteral("Seek"), {QVariant(offset)}, reread);
    }
  };
  // SetPosition must name the track, so without an id only the relative Seek is possible.
  if (trackId.isEmpty()) return relative(false);
  // The id travels as an object path, the D-Bus type this method takes. If the call fails, the
  // relative Seek is tried; both ways end in a new reading.
  bus_->call(busName, kPlayer, QStringLiteral("SetPosition"),
             {QVariant::fromValue(QDBusObjectPath(trackId)), QVariant(micro)},
             [relative, reread](bool ok) {
               if (ok) return reread(true);
               relative(false);
             });
}

void NowPlayingService::cycleRepeat() {
  if (!track_) return;
  RepeatMode next = RepeatMode::off;
  if (track_->source == MediaSource::spotify) {
    next = track_->repeatMode == RepeatMode::off ? RepeatMode::all : RepeatMode::off;
  } else {
    next = track_->repeatMode == RepeatMode::off   ? RepeatMode::all
           : track_->repeatMode == RepeatMode::all ? RepeatMode::one
                                                   : RepeatMode::off;
  }
  // The new mode is shown at once, before the player has been told.
  NowPlayingTrack changed = *track_;
  changed.repeatMode = next;
  setTrack(changed);
  // Another press replaces the pending choice and starts its 4 s anew.
  pendingRepeat_ =
      Pending{next, changed.trackKey(), clock_.now().addMSecs(qint64(kPendingSeconds * 1000))};
  QPointer<NowPlayingService> self(this);
  // If the player ignores the write, the chosen mode stays shown until the first reading after the
  // pending time.
  bus_->write(changed.busName, kPlayer, QStringLiteral("LoopStatus"), loopStatusFor(next),
              [self](bool) {
                if (self) self->refreshAfter(kRepeatRereadSeconds);
              });
}

void NowPlayingService::openPlayer() {
  if (!track_) return;
  const QString busName = track_->busName;
  QPointer<NowPlayingService> self(this);
  bus_->read(busName, kRoot, [self, busName](std::optional<QVariantMap> root) {
    if (!self) return;
    const QString entry = root ? root->value(QStringLiteral("DesktopEntry")).toString() : QString();
    // A missing CanRaise reads as false too.
    if (root && !root->value(QStringLiteral("CanRaise")).toBool()) {
      // The player runs but cannot come to the front itself: starting its desktop entry
      // would open a second, empty instance.
      return;
    }
    // As the answer to Raise, this starts the desktop entry only if raising failed and the player
    // named one.
    auto start = [self, entry](bool raised) {
      if (!raised && self && !entry.isEmpty()) self->launch(entry);
    };
    if (root) {
      self->bus_->call(busName, kRoot, QStringLiteral("Raise"), {}, start);
    } else {
      start(false);
    }
  });
}

bool NowPlayingService::launch(const QString& desktopEntry) {
  // Without a launch function or an entry name nothing is called and the result is false.
  return launch_ && !desktopEntry.isEmpty() && launch_(desktopEntry);
}
