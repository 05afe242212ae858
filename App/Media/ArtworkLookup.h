#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <list>
#include <mutex>
#include <optional>
#include <set>

// Finding a track's album artwork: the player's own address (a local file or an https
// address), else a search of a music catalogue web service by artist and album, or artist and
// title. Downloads are https only (a redirect may not lead to plain http), at most
// kMaximumBytes, status 200, and give up after 8 s.
//
// An instance keeps a bounded cache of the images found and of the keys the catalogue knew
// nothing about; a download that failed is not remembered, so the next track change may try
// again. The blocking functions run a local event loop: call them on a worker thread (never
// the main thread). The cache is guarded by a mutex, so one instance may serve several
// threads.
class ArtworkLookup {
 public:
  struct Options {
    // The catalogue's host ("catalogue.example"); empty turns the search off.
    QString catalogueHost;
    // Certificate authorities trusted besides the system's (a test's own server).
    QList<QSslCertificate> extraAuthorities;
  };
  static constexpr qint64 kMaximumBytes = 10 * 1024 * 1024;
  static constexpr int kCachedImages = 24;
  static constexpr int kRememberedMisses = 256;

  explicit ArtworkLookup(Options options) : options_(std::move(options)) {}

  // A player's artwork address as one to read: a local regular file ("file://…") or an https
  // address with a host. "http://" is upgraded to "https://". Nothing for anything else.
  static std::optional<QUrl> playerArtworkUrl(const QString& text);

  // The body of an https download with status 200, or nothing. Blocking.
  std::optional<QByteArray> fetch(const QUrl& url) const;

  // The image at a player's artwork address (checked with playerArtworkUrl), or a null image.
  // Blocking.
  QImage playerArtwork(const QString& artUrl) const;

  // The catalogue's artwork for the track, from the cache or the network; a null image when
  // none was found. Blocking.
  QImage image(const QString& artist, const QString& album, const QString& title);

  // One catalogue query: the entity's results named `match` by `artist` first, else named
  // `match`, else the first; that result's 600-pixel artwork. Blocking.
  enum class Outcome { found, nothing, failed };
  Outcome search(const QString& term, const QString& entity, const QString& match,
                 const QString& artist, QImage* image) const;

  // The search address for a term, or an empty address without a host.
  QUrl searchUrl(const QString& term, const QString& entity) const;

 private:
  void remember(const QString& key, const QImage& image);

  const Options options_;
  // Guarded by mutex_.
  std::mutex mutex_;
  std::list<std::pair<QString, QImage>> cache_;  // most recently used first
  std::list<QString> misses_;                    // oldest first
};
