#include "Services/DesktopServices.h"

#include "Media/NowPlayingDesktop.h"
#include "Media/NowPlayingService.h"

ModelServices desktopServices() {
  ModelServices services;

  // Now playing.
  services.nowPlaying = makeDesktopNowPlaying();

  // Battery.

  // Bluetooth audio devices.

  // Calendar.

  // File shelf.

  // Pull requests.

  // Reminders.

  // Output volume.

  // Display brightness.

  // Keyboard backlight.

  return services;
}
