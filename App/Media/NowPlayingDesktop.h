#pragma once

#include <QDBusConnection>
#include <memory>

class NowPlayingService;

// The now-playing service of the running application: the MPRIS players of `connection`,
// artwork from the players and from the catalogue whose host the application's settings name
// under "artworkCatalogueHost" (no catalogue search when unset), players started from their
// desktop entries.
std::unique_ptr<NowPlayingService> makeDesktopNowPlaying(
    QDBusConnection connection = QDBusConnection::sessionBus());
