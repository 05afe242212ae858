/*
 * Offers four stored switches to the settings page and keeps no copy of them: reads and writes go
 * straight to the preferences, whose change signals are passed on as the model's own. The one
 * value held here is whether the lock-screen space is available, read at construction and again
 * whenever pageShown is called. That cached answer decides both whether the lock-screen switch may
 * be written and which footer text is given.
 */
#include "Settings/SystemSettingsModel.h"

#include "Preferences/Preferences.h"

SystemSettingsModel::SystemSettingsModel(const SettingsServices& services, QObject* parent)
    : QObject(parent), services_(services) {
  Preferences* prefs = services_.prefs;
  connect(prefs, &Preferences::shelfEnabledChanged, this,
          &SystemSettingsModel::shelfEnabledChanged);
  connect(prefs, &Preferences::batteryEnabledChanged, this,
          &SystemSettingsModel::batteryEnabledChanged);
  connect(prefs, &Preferences::bluetoothEnabledChanged, this,
          &SystemSettingsModel::bluetoothEnabledChanged);
  connect(prefs, &Preferences::lockScreenEnabledChanged, this,
          &SystemSettingsModel::lockScreenEnabledChanged);
  // The cached flag starts as false, so this first reading changes it only when the space is
  // available.
  pageShown();
}

bool SystemSettingsModel::shelfEnabled() const { return services_.prefs->shelfEnabled(); }

void SystemSettingsModel::setShelfEnabled(bool value) { services_.prefs->setShelfEnabled(value); }

bool SystemSettingsModel::batteryEnabled() const { return services_.prefs->batteryEnabled(); }

void SystemSettingsModel::setBatteryEnabled(bool value) {
  services_.prefs->setBatteryEnabled(value);
}

bool SystemSettingsModel::bluetoothEnabled() const { return services_.prefs->bluetoothEnabled(); }

void SystemSettingsModel::setBluetoothEnabled(bool value) {
  services_.prefs->setBluetoothEnabled(value);
}

bool SystemSettingsModel::lockScreenEnabled() const { return services_.prefs->lockScreenEnabled(); }

void SystemSettingsModel::setLockScreenEnabled(bool value) {
  if (!lockScreenAvailable_) return;
  services_.prefs->setLockScreenEnabled(value);
}

QString SystemSettingsModel::lockScreenFooter() const {
  if (lockScreenAvailable_) {
    return QStringLiteral(
        "Shows the island on the lock screen and over full-screen apps. This "
        "uses private desktop interfaces. It can stop working after an "
        "update.");
  }
  return QStringLiteral(
      "Shows the island on the lock screen and over full-screen apps. Not "
      "available here: this desktop offers no space above its lock screen.");
}

void SystemSettingsModel::pageShown() {
  // A callback that is not set counts as not available.
  const bool available = services_.lockScreenAvailable && services_.lockScreenAvailable();
  if (available == lockScreenAvailable_) return;
  // Stored before the signal, because the footer shares that signal and is chosen from this flag.
  lockScreenAvailable_ = available;
  Q_EMIT lockScreenAvailableChanged();
}
