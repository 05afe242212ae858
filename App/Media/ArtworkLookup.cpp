/*
 * Finds a track's artwork with blocking calls, either at the address the player gave or by
 * searching a catalogue. Downloads go through fetch(), which takes only https and limits time and
 * size, and the bytes through decode(), which limits the dimensions. image() remembers both found
 * images and misses under mutex_, but does not hold it while searching, so a slow download does
 * not block another caller's cache hit.
 */
#include "Media/ArtworkLookup.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcMpris)

namespace {

constexpr int kRequestTimeoutMs = 6000;
// Bounds the whole download. The request timeout above only fires when no data moves, so a server
// that keeps sending a few bytes would never trigger it.
constexpr int kWaitMs = 8000;

QImage decode(const QByteArray& data) {
  QImage image = QImage::fromData(data);
  // The island draws at most 100 points; keep the memory of a cached image small.
  if (!image.isNull() && (image.width() > 600 || image.height() > 600)) {
    // Keeps the proportions: 1200 × 900 becomes 600 × 450.
    image = image.scaled(600, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace

std::optional<QUrl> ArtworkLookup::playerArtworkUrl(const QString& text) {
  QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (trimmed.startsWith(QLatin1String("http://"))) {
    // fetch() refuses plain http, so such an address is tried as https instead; mid(7) drops the
    // seven characters of the old prefix.
    trimmed = QStringLiteral("https://") + trimmed.mid(7);
  }
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (url.scheme() == QLatin1String("https") && !url.host().isEmpty()) return url;
  if (url.isLocalFile()) {
    const QFileInfo info(url.toLocalFile());
    if (info.isFile() && info.isReadable() && !info.isSymLink()) return url;
    // A link to a regular file is fine; the target is what counts.
    if (info.isSymLink() && QFileInfo(info.canonicalFilePath()).isFile()) return url;
  }
  return std::nullopt;
}

std::optional<QByteArray> ArtworkLookup::fetch(const QUrl& url) const {
  // Checked here as well because search() passes on an artwork address taken from the catalogue's
  // answer after testing only that it is valid.
  if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
  // Made for each call, so it belongs to the calling thread, as a network manager must; the local
  // event loop below delivers its signals.
  QNetworkAccessManager network;
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tamberlyn"));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  request.setTransferTimeout(kRequestTimeoutMs);
  if (!options_.extraAuthorities.isEmpty()) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Added to the default authorities, which stay in force.
    ssl.addCaCertificates(options_.extraAuthorities);
    request.setSslConfiguration(ssl);
  }

  QNetworkReply* reply = network.get(request);
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  // abort() makes the reply emit finished, so a timeout leaves the loop the same way as a normal
  // end.
  QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QByteArray body;
  bool tooLarge = false;
  // Stop as soon as the announced or the received size passes the limit.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaximumBytes) {
      tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
    // Reads at most one byte past the limit, which is enough to prove the body too large without
    // storing more of it. This also covers answers that announce no length.
    body += reply->read(kMaximumBytes + 1 - body.size());
    if (body.size() > kMaximumBytes) {
      tooLarge = true;
      reply->abort();
    }
  });
  deadline.start(kWaitMs);
  // A reply that has already finished will not emit the signal again, and the loop would never
  // end.
  if (!reply->isFinished()) loop.exec();
  if (!tooLarge) body += reply->readAll();

  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // The scheme is tested on the reply's final address, after any redirects. The size is tested
  // again because readAll() may have added bytes the handler did not count.
  const bool ok = reply->error() == QNetworkReply::NoError && !tooLarge && status == 200 &&
                  reply->url().scheme() == QLatin1String("https") && body.size() <= kMaximumBytes;
  if (!ok) {
    qCDebug(lcMpris) << "artwork download failed:" << url.host() << status << reply->errorString()
                     << (tooLarge ? "too large" : "");
  }
  // Deleted while the locals its handlers refer to still exist; left to `network`, which was
  // declared first, it would outlive them.
  delete reply;
  if (!ok) return std::nullopt;
  return body;
}

QImage ArtworkLookup::playerArtwork(const QString& artUrl) const {
  const auto url = playerArtworkUrl(artUrl);
  if (!url) return {};
  if (url->isLocalFile()) {
    QFile file(url->toLocalFile());
    if (file.size() > kMaximumBytes || !file.open(QIODevice::ReadOnly)) return {};
    // The read is capped too, in case the file has grown since its size was asked.
    return decode(file.read(kMaximumBytes));
  }
  const auto data = fetch(*url);
  return data ? decode(*data) : QImage();
}

QUrl ArtworkLookup::searchUrl(const QString& term, const QString& entity) const {
  if (options_.catalogueHost.isEmpty()) return {};
  // The host may carry a port ("catalogue.example:8443"); the scheme is always https.
  QUrl url(QStringLiteral("https://") + options_.catalogueHost, QUrl::StrictMode);
  // The setting may hold only a host and port; one with a path or query gives an empty address,
  // and search() then reports nothing without a request.
  if (!url.isValid() || !url.path().isEmpty() || url.hasQuery()) return {};
  url.setPath(QStringLiteral("/search"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("term"), term);
  query.addQueryItem(QStringLiteral("entity"), entity);
  query.addQueryItem(QStringLiteral("limit"), QStringLiteral("5"));
  url.setQuery(query);
  return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

ArtworkLookup::Outcome ArtworkLookup::search(const QString& term, const QString& entity,
                                             const QString& match, const QString& artist,
                                             QImage* image) const {
  const QUrl url = searchUrl(term, entity);
  if (url.isEmpty()) return Outcome::nothing;
  const auto data = fetch(url);
  // The difference between failed and nothing matters to image(): only the latter may be
  // remembered as a miss.
  if (!data) return Outcome::failed;
  const QJsonDocument document = QJsonDocument::fromJson(*data);
  const QJsonValue resultsValue = document.object().value(QStringLiteral("results"));
  if (!document.isObject() || !resultsValue.isArray()) return Outcome::nothing;
  const QJsonArray results = resultsValue.toArray();
  if (results.isEmpty()) return Outcome::nothing;

  const QString nameField = entity == QLatin1String("album") ? QStringLiteral("collectionName")
                                                             : QStringLiteral("trackName");
  // A missing or non-string field never matches, not even an empty text.
  auto same = [](const QJsonValue& value, const QString& text) {
    return value.isString() && value.toString().compare(text, Qt::CaseInsensitive) == 0;
  };
  QJsonObject chosen;
  bool found = false;
  // Three choices in falling order of certainty: name and artist both equal, then the name alone,
  // then simply the first result.
  for (const auto& entry : results) {
    const QJsonObject result = entry.toObject();
    if (same(result.value(nameField), match) &&
        same(result.value(QStringLiteral("artistName")), artist)) {
      chosen = result;
      found = true;
      break;
    }
  }
  for (int i = 0; !found && i < results.size(); ++i) {
    const QJsonObject result = results.at(i).toObject();
    if (same(result.value(nameField), match)) {
      chosen = result;
      found = true;
    }
  }
  if (!found) chosen = results.first().toObject();

  const QJsonValue artwork = chosen.value(QStringLiteral("artworkUrl100"));
  if (!artwork.isString()) return Outcome::nothing;
  // Asks for the larger picture by its name: "100x100bb" becomes "600x600bb", the size decode()
  // keeps. An address without that part is fetched unchanged.
  const QUrl artworkUrl(
      artwork.toString().replace(QStringLiteral("100x100bb"), QStringLiteral("600x600bb")),
      QUrl::StrictMode);
  if (!artworkUrl.isValid()) return Outcome::nothing;
  const auto bytes = fetch(artworkUrl);
  if (!bytes) return Outcome::failed;
  *image = decode(*bytes);
  return image->isNull() ? Outcome::nothing : Outcome::found;
}

QImage ArtworkLookup::image(const QString& artist, const QString& album, const QString& title) {
  // Lower-cased, so the same track written with different capitals shares one entry.
  const QString key = (artist + u'|' + album + u'|' + title).toLower();
  {
    std::lock_guard lock(mutex_);
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->first != key) continue;
      // Moves the entry to the front without copying it, which keeps the list ordered by last use.
      cache_.splice(cache_.begin(), cache_, it);
      return cache_.front().second;
    }
    if (std::find(misses_.begin(), misses_.end(), key) != misses_.end()) return {};
  }
  if (options_.catalogueHost.isEmpty()) return {};

  QImage found;
  // Starts as nothing, so a track without an album can still be recorded as a miss when the song
  // search finds nothing.
  Outcome albumOutcome = Outcome::nothing;
  if (!album.isEmpty()) {
    albumOutcome = search(artist + u' ' + album, QStringLiteral("album"), album, artist, &found);
  }
  Outcome songOutcome = Outcome::nothing;
  if (albumOutcome != Outcome::found) {
    songOutcome = search(artist + u' ' + title, QStringLiteral("song"), title, artist, &found);
  }
  if (albumOutcome == Outcome::found || songOutcome == Outcome::found) {
    remember(key, found);
    return found;
  }
  // Only a catalogue that answered and knew nothing is a miss; a failed download is not.
  if (albumOutcome != Outcome::failed && songOutcome != Outcome::failed) {
    std::lock_guard lock(mutex_);
    misses_.push_back(key);
    if (int(misses_.size()) > kRememberedMisses) misses_.pop_front();
  }
  return {};
}

void ArtworkLookup::remember(const QString& key, const QImage& image) {
  std::lock_guard lock(mutex_);
  // Another caller may have stored the same key while the lock was free; removing it first keeps
  // one entry per key. The entry dropped at the back is the least recently used.
  cache_.remove_if([&](const auto& entry) { return entry.first == key; });
  cache_.emplace_front(key, image);
  if (int(cache_.size()) > kCachedImages) cache_.pop_back();
}
