#include "Services/DesktopServices.h"

#include <QDBusConnection>

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "System/BatteryMonitor.h"
#include "System/BluetoothMonitor.h"
#include "System/BrightnessController.h"
#include "System/KeyboardBacklight.h"

ModelServices desktopServices() {
  ModelServices services;

  // Now playing.

  // Battery.
  services.battery =
      std::make_unique<BatteryMonitor>(QDBusConnection::systemBus(), Scheduler::main());

  // Bluetooth audio devices.
  services.bluetooth =
      std::make_unique<BluetoothMonitor>(QDBusConnection::systemBus(), Scheduler::main());

  // Calendar.

  // File shelf.

  // Pull requests.

  // Reminders.

  // Output volume.

  // Display brightness.
  services.brightness = std::make_unique<BrightnessController>(QDBusConnection::systemBus(),
                                                               Clock::system(), Scheduler::main());

  // Keyboard backlight.
  services.keyboardBacklight = std::make_unique<KeyboardBacklight>(
      QDBusConnection::systemBus(), Clock::system(), Scheduler::main());

  return services;
}
