#include "Services/DesktopServices.h"

ModelServices desktopServices() {
  ModelServices services;

  // Now playing.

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
