#pragma once

#include <QString>
#include <optional>

// One connected Bluetooth audio device (earbuds, headphones, a speaker) as the Bluetooth
// monitor reports it: a plain value, equal when all nine fields are equal. Battery figures
// are percentages and are only ever stored when 1 or more.
struct BluetoothAudioDevice {
  QString name;     // "Bluetooth device" when the device has none
  QString address;  // exactly as the Bluetooth stack gives it; the device's identity
  std::optional<int> batteryLeft;
  std::optional<int> batteryRight;
  std::optional<int> batteryCase;
  std::optional<int> batterySingle;
  std::optional<int> productID;
  std::optional<int> colorID;
  std::optional<int> batteryCombined;

  bool operator==(const BluetoothAudioDevice&) const = default;

  // The name contains "airpods", "beats" or "headphone", ignoring case.
  bool isHeadphones() const;
  // The symbol the island draws for the device when it has no picture.
  QString symbol() const;
  // One battery figure: the lower earbud among those of 1 or more, else the single battery
  // when above 0, else the combined figure (which may be absent).
  std::optional<int> batterySummary() const;
};
