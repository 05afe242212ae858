#include "Services/DesktopServices.h"

#include "Platform/PulseAudioServer.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Services/StandInPlayer.h"
#include "System/SystemAudio.h"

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
  services.audio = std::make_unique<SystemAudio>(std::make_unique<PulseAudioServer>(),
                                                 Clock::system(), Scheduler::main());

  // Display brightness.

  // Keyboard backlight.

  // The end-to-end tests of the keys stand a player of their own in for the real one.
  if (auto player = StandInPlayer::fromEnvironment()) services.nowPlaying = std::move(player);

  return services;
}
