#include "DesktopServices.h"

#include <QDBusConnection>

#include "Calendar/CalendarService.h"
#include "Media/NowPlayingDesktop.h"
#include "Media/NowPlayingService.h"
#include "Platform/EdsSession.h"
#include "Platform/PulseAudioServer.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Shared/ZizoduProtocol.h"
#include "Shelf/ShelfStore.h"
#include "System/BatteryMonitor.h"
#include "System/BluetoothMonitor.h"
#include "System/BrightnessController.h"
#include "System/KeyboardBacklight.h"
#include "System/SystemAudio.h"
#include "Widgets/PullRequestService.h"
#include "Widgets/RemindersService.h"

ModelServices desktopServices() {
  ModelServices services;

  // Now playing.
  services.nowPlaying = makeDesktopNowPlaying();

  // Battery.
  services.battery =
      std::make_unique<BatteryMonitor>(QDBusConnection::systemBus(), Scheduler::main());

  // Bluetooth audio devices.
  services.bluetooth =
      std::make_unique<BluetoothMonitor>(QDBusConnection::systemBus(), Scheduler::main());

  // Calendar.
  services.calendar = std::make_unique<CalendarService>(
      CalendarService::Options{EdsSession::shared(), nullptr, nullptr, nullptr, {}});

  // File shelf.
  services.shelf = std::make_unique<ShelfStore>(
      ShelfStore::Options{.supportDirectory = QString::fromStdString(ZizoduProtocol::supportDirectory())});

  // Pull requests.
  services.pullRequests = std::make_unique<PullRequestService>();

  // Reminders.
  services.reminders =
      std::make_unique<RemindersService>(RemindersService::Options{EdsSession::shared()});

  // Output volume.
  services.audio = std::make_unique<SystemAudio>(std::make_unique<PulseAudioServer>(),
                                                 Clock::system(), Scheduler::main());

  // Display brightness.
  services.brightness = std::make_unique<BrightnessController>(QDBusConnection::systemBus(),
                                                               Clock::system(), Scheduler::main());

  // Keyboard backlight.
  services.keyboardBacklight = std::make_unique<KeyboardBacklight>(
      QDBusConnection::systemBus(), Clock::system(), Scheduler::main());

  return services;
}
