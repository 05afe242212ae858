#include "Services/DesktopServices.h"

#include "Calendar/CalendarService.h"
#include "Platform/EdsSession.h"
#include "Widgets/PullRequestService.h"
#include "Widgets/RemindersService.h"

ModelServices desktopServices() {
  ModelServices services;

  // Now playing.

  // Battery.

  // Bluetooth audio devices.

  // Calendar.
  services.calendar = std::make_unique<CalendarService>(
      CalendarService::Options{EdsSession::shared(), nullptr, nullptr, nullptr, {}});

  // File shelf.

  // Pull requests.
  services.pullRequests = std::make_unique<PullRequestService>();

  // Reminders.
  services.reminders =
      std::make_unique<RemindersService>(RemindersService::Options{EdsSession::shared()});

  // Output volume.

  // Display brightness.

  // Keyboard backlight.

  return services;
}
