#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// The two kinds of player the island knows. `spotify` is the MPRIS player that owns
// "org.mpris.MediaPlayer2.spotify"; `music` is any other MPRIS player. The raw value is the
// source's part of a track key.
enum class MediaSource { music, spotify };

// "music" or "spotify".
QString mediaSourceRaw(MediaSource source);
// The player's name as the card shows it: "Music" or "Spotify".
QString mediaSourceName(MediaSource source);

enum class RepeatMode { off, all, one };

// What one player is playing at the moment of reading. Equal when every field is equal (the
// numbers numerically).
struct NowPlayingTrack {
  QString title;
  QString artist;
  QString album;
  double duration = 0;  // seconds; 0 when the player gave no length
  double position = 0;  // seconds at the moment of reading; 0 when unreadable
  bool isPlaying = false;
  MediaSource source = MediaSource::music;
  RepeatMode repeatMode = RepeatMode::off;
  // MPRIS players report no favourite flag; kept so the card can hide its control.
  std::optional<bool> isFavorite;
  // The player's bus name, which receives the commands for this track.
  QString busName;
  // The player's track identity (mpris:trackid), needed to set the position.
  QString trackId;
  // The player's own artwork address (mpris:artUrl), unchecked.
  QString artUrl;

  bool operator==(const NowPlayingTrack&) const = default;

  // Source raw value, title, artist and album joined by "|".
  QString trackKey() const;

  // The track in a player's org.mpris.MediaPlayer2.Player properties (Metadata,
  // PlaybackStatus, Position, LoopStatus), or nothing when the player is stopped, gives no
  // status or has no metadata. Artists are joined with ", "; a title, artist or album longer
  // than 500 characters is cut there and ends in "…"; a length or position that is
  // missing, negative or not a number reads as 0.
  static std::optional<NowPlayingTrack> fromMpris(const QVariantMap& properties,
                                                  const QString& busName);
};

// The LoopStatus value that sets `mode` ("None", "Playlist", "Track").
QString loopStatusFor(RepeatMode mode);

// The bus name prefix of every MPRIS player, and the name Spotify takes.
inline constexpr char kMprisPrefix[] = "org.mpris.MediaPlayer2.";
inline constexpr char kSpotifyBusName[] = "org.mpris.MediaPlayer2.spotify";

// Which source a player's bus name belongs to; nothing for a name that is no player (or is
// playerctld, which only mirrors the others).
std::optional<MediaSource> mediaSourceOfBus(const QString& busName);
