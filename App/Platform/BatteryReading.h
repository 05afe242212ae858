#pragma once

#include <optional>

// One internal battery as a power source reports it at one moment. A reading of the machine
// is a list of them (empty: no internal battery).
struct BatteryReading {
  double percentage = 0;  // 0...100 as reported, not yet rounded
  bool pluggedIn = false;
  bool charging = false;
  // Seconds until full when plugged in, until empty on battery; 0 or less when unknown.
  long long secondsRemaining = 0;

  bool operator==(const BatteryReading&) const = default;
};
