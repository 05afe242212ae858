/*
 * Runs each load as a job on the worker queue and sends the result back to the main thread as a
 * queued call. The job shares ownership of the lookup, while the loader itself is watched only
 * through a QPointer.
 */
#include "Media/ArtworkLoader.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "Media/ArtworkPalette.h"
#include "Runtime/SerialQueue.h"

ArtworkLoader::ArtworkLoader(ArtworkLookup::Options options, QObject* parent)
    : QObject(parent),
      lookup_(std::make_shared<ArtworkLookup>(std::move(options))),
      queue_(std::make_unique<SerialQueue>(QStringLiteral("tamberlyn.nowplaying"))) {}

ArtworkLoader::~ArtworkLoader() = default;

void ArtworkLoader::load(const ArtworkRequest& request, std::function<void(ArtworkResult)> done) {
  QPointer<ArtworkLoader> self(this);
  queue_->post([self, lookup = lookup_, request, done = std::move(done)]() mutable {
    ArtworkResult result = resolve(*lookup, request);
    // `self` is only compared on the main thread, where the loader lives.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, result = std::move(result), done = std::move(done)]() mutable {
          if (self) done(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

ArtworkResult ArtworkLoader::resolve(ArtworkLookup& lookup, const ArtworkRequest& request) {
  ArtworkResult result;
  result.image = lookup.playerArtwork(request.artUrl);
  // The catalogue costs network requests, so it is asked only when the player's address gave no
  // image.
  if (result.image.isNull()) {
    result.image = lookup.image(request.artist, request.album, request.title);
  }
  result.palette = ArtworkPalette::palette(result.image).value_or(ArtworkPalette::defaultPalette());
  return result;
}
