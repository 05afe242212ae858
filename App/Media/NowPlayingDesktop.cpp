/*
 * Assembles a now-playing service from its desktop parts, each handed over through the options,
 * which then own the bus and the artwork loader. The service is returned unstarted, so the caller
 * still has to call start().
 */
#include "Media/NowPlayingDesktop.h"

#include <QSettings>

#include "Media/ArtworkLoader.h"
#include "Media/DesktopEntryLauncher.h"
#include "Media/MprisPlayerBus.h"
#include "Media/NowPlayingService.h"

std::unique_ptr<NowPlayingService> makeDesktopNowPlaying(QDBusConnection connection) {
  NowPlayingService::Options options;
  options.bus = std::make_unique<MprisPlayerBus>(std::move(connection));
  ArtworkLookup::Options artwork;
  artwork.catalogueHost = QSettings().value(QStringLiteral("artworkCatalogueHost")).toString();
  options.artwork = std::make_unique<ArtworkLoader>(std::move(artwork));
  options.launch = &DesktopEntryLauncher::launch;
  return std::make_unique<NowPlayingService>(std::move(options));
}
