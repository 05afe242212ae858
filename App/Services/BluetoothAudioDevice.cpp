/*
 * Works out how to present a device from its name and battery fields alone; nothing is stored or
 * looked up.
 */
#include "Services/BluetoothAudioDevice.h"

#include <algorithm>

bool BluetoothAudioDevice::isHeadphones() const {
  for (const char* word : {"airpods", "beats", "headphone"}) {
    if (name.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
  }
  return false;
}

QString BluetoothAudioDevice::symbol() const {
  const QString lower = name.toLower();
  // The longer names come first: "AirPods Pro" also contains "airpods" and would otherwise get the
  // plain symbol. A name that matches nothing ends as headphones.
  if (lower.contains(QLatin1String("airpods max"))) return QStringLiteral("airpodsmax");
  if (lower.contains(QLatin1String("airpods pro"))) return QStringLiteral("airpodspro");
  if (lower.contains(QLatin1String("airpods"))) return QStringLiteral("airpods");
  if (lower.contains(QLatin1String("beats"))) return QStringLiteral("beats.headphones");
  if (lower.contains(QLatin1String("speaker")) || lower.contains(QLatin1String("homepod"))) {
    return QStringLiteral("hifispeaker.fill");
  }
  return QStringLiteral("headphones");
}

std::optional<int> BluetoothAudioDevice::batterySummary() const {
  std::optional<int> lowest;
  for (const std::optional<int>& bud : {batteryLeft, batteryRight}) {
    // Readings below 1 are skipped: left 0 and right 55 give 55, as do left 80 and right 55.
    if (bud && *bud >= 1) lowest = lowest ? std::min(*lowest, *bud) : *bud;
  }
  if (lowest) return lowest;
  if (batterySingle && *batterySingle > 0) return batterySingle;
  return batteryCombined;
}
