#include "Services/DesktopServices.h"

#include "Shared/ZizoduProtocol.h"
#include "Shelf/ShelfStore.h"

ModelServices desktopServices() {
  ModelServices services;

  // Now playing.

  // Battery.

  // Bluetooth audio devices.

  // Calendar.

  // File shelf.
  services.shelf = std::make_unique<ShelfStore>(
      ShelfStore::Options{.supportDirectory = QString::fromStdString(ZizoduProtocol::supportDirectory())});

  // Pull requests.

  // Reminders.

  // Output volume.

  // Display brightness.

  // Keyboard backlight.

  return services;
}
