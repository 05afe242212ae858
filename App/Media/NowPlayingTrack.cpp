/*
 * Turns one MPRIS player's property map into a NowPlayingTrack and translates repeat modes back
 * into LoopStatus strings. fromMpris() classifies the bus name first, then checks the playback
 * status, then reads the metadata, and gives no track as soon as one of these steps fails. Texts
 * and times go through two local helpers that bound lengths and turn unusable numbers into 0. No
 * state is kept, so a result depends only on the arguments.
 */
#include "Media/NowPlayingTrack.h"

#include <QStringList>
#include <cmath>

#include "Agents/Sessions/Graphemes.h"

QString mediaSourceRaw(MediaSource source) {
  return source == MediaSource::spotify ? QStringLiteral("spotify") : QStringLiteral("music");
}

QString mediaSourceName(MediaSource source) {
  return source == MediaSource::spotify ? QStringLiteral("Spotify") : QStringLiteral("Music");
}

QString NowPlayingTrack::trackKey() const {
  // Position, play state and bus name stay out of the key, so seeking or pausing leaves it
  // unchanged.
  return mediaSourceRaw(source) + u'|' + title + u'|' + artist + u'|' + album;
}

namespace {

// Microseconds as MPRIS gives them (any integer or floating type) to seconds; 0 for anything
// that is not a finite, non-negative number.
double seconds(const QVariant& value) {
  // A missing property arrives as an invalid variant, which fails the conversion and so reads as
  // 0.
  bool ok = false;
  const double micro = value.toDouble(&ok);
  if (!ok || !std::isfinite(micro) || micro < 0) return 0;
  // 215000000 becomes 215.0.
  return micro / 1e6;
}

// Far more than a line of the island can show; a player may send megabytes.
constexpr qsizetype kMaxTextLength = 500;

QString text(const QVariant& value) {
  QString result;
  // A plain string also converts to a list, so the type test keeps it out of the joining branch.
  if (value.canConvert<QStringList>() && value.typeId() != QMetaType::QString) {
    const QStringList parts = value.toStringList();
    for (const QString& part : parts) {
      // Testing the joined text rather than the position means empty entries at the front add no
      // separator: "", "A", "B" gives "A, B".
      if (!result.isEmpty()) result += QStringLiteral(", ");
      // One unit past the limit is kept, so an overlong part still exceeds it and ends the loop
      // below without being copied whole.
      result += part.left(kMaxTextLength + 1);
      if (result.size() > kMaxTextLength) break;
    }
  } else {
    result = value.toString();
  }
  if (auto cut = Graphemes::cutAfter(result, kMaxTextLength)) return *cut + QChar(0x2026);
  return result;
}

}  // namespace

std::optional<NowPlayingTrack> NowPlayingTrack::fromMpris(const QVariantMap& properties,
                                                          const QString& busName) {
  const auto source = mediaSourceOfBus(busName);
  if (!source) return std::nullopt;
  const QString status = properties.value(QStringLiteral("PlaybackStatus")).toString();
  // A missing status reads as an empty string and is turned away here like "Stopped".
  if (status != QLatin1String("Playing") && status != QLatin1String("Paused")) {
    return std::nullopt;
  }
  const QVariantMap metadata = properties.value(QStringLiteral("Metadata")).toMap();
  NowPlayingTrack track;
  track.title = text(metadata.value(QStringLiteral("xesam:title")));
  track.artist = text(metadata.value(QStringLiteral("xesam:artist")));
  track.album = text(metadata.value(QStringLiteral("xesam:album")));
  // One non-empty text is enough to keep the track; a stream with only a title still counts.
  if (track.title.isEmpty() && track.artist.isEmpty() && track.album.isEmpty()) {
    return std::nullopt;
  }
  track.duration = seconds(metadata.value(QStringLiteral("mpris:length")));
  track.position = seconds(properties.value(QStringLiteral("Position")));
  track.isPlaying = status == QLatin1String("Playing");
  track.source = *source;
  const QString loop = properties.value(QStringLiteral("LoopStatus")).toString();
  if (*source == MediaSource::spotify) {
    // Spotify's repeat is on or off.
    track.repeatMode = loop == QLatin1String("Playlist") || loop == QLatin1String("Track")
                           ? RepeatMode::all
                           : RepeatMode::off;
  } else {
    // A player without LoopStatus gives an empty string, which falls through to off.
    track.repeatMode = loop == QLatin1String("Track")      ? RepeatMode::one
                       : loop == QLatin1String("Playlist") ? RepeatMode::all
                                                           : RepeatMode::off;
  }
  track.busName = busName;
  const QVariant trackId = metadata.value(QStringLiteral("mpris:trackid"));
  track.trackId = trackId.toString();
  track.artUrl = metadata.value(QStringLiteral("mpris:artUrl")).toString();
  return track;
}

QString loopStatusFor(RepeatMode mode) {
  switch (mode) {
    case RepeatMode::all:
      return QStringLiteral("Playlist");
    case RepeatMode::one:
      return QStringLiteral("Track");
    case RepeatMode::off:
      break;
  }
  // Reached for off, and for a value outside the enumeration.
  return QStringLiteral("None");
}

std::optional<MediaSource> mediaSourceOfBus(const QString& busName) {
  if (!busName.startsWith(QLatin1String(kMprisPrefix))) return std::nullopt;
  // The match is exact: a longer name that merely begins with Spotify's goes on to the checks
  // below and counts as music.
  if (busName == QLatin1String(kSpotifyBusName)) return MediaSource::spotify;
  // sizeof counts the terminating zero, hence the minus 1: the 23-character prefix is skipped and
  // "org.mpris.MediaPlayer2.vlc" leaves "vlc".
  const QString rest = busName.mid(int(sizeof(kMprisPrefix)) - 1);
  if (rest.isEmpty() || rest == QLatin1String("playerctld")) return std::nullopt;
  return MediaSource::music;
}
