#pragma once

#include <qqmlintegration.h>

#include <QObject>
#include <QString>

#include "Settings/SettingsServices.h"

// The Shelf & System page: the shelf, the battery and headphone messages, and the island on
// the lock screen, which can be switched only where the desktop offers a lock-screen space;
// elsewhere its switch keeps showing the stored value, greyed, with the reason. Main thread.
class SystemSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  Q_PROPERTY(bool shelfEnabled READ shelfEnabled WRITE setShelfEnabled NOTIFY shelfEnabledChanged)
  Q_PROPERTY(
      bool batteryEnabled READ batteryEnabled WRITE setBatteryEnabled NOTIFY batteryEnabledChanged)
  Q_PROPERTY(bool bluetoothEnabled READ bluetoothEnabled WRITE setBluetoothEnabled NOTIFY
                 bluetoothEnabledChanged)
  Q_PROPERTY(bool lockScreenEnabled READ lockScreenEnabled WRITE setLockScreenEnabled NOTIFY
                 lockScreenEnabledChanged)
  Q_PROPERTY(bool lockScreenAvailable READ lockScreenAvailable NOTIFY lockScreenAvailableChanged)
  Q_PROPERTY(QString lockScreenFooter READ lockScreenFooter NOTIFY lockScreenAvailableChanged)

 public:
  SystemSettingsModel(const SettingsServices& services, QObject* parent = nullptr);

  bool shelfEnabled() const;
  void setShelfEnabled(bool value);
  bool batteryEnabled() const;
  void setBatteryEnabled(bool value);
  bool bluetoothEnabled() const;
  void setBluetoothEnabled(bool value);
  bool lockScreenEnabled() const;
  // Does nothing while the lock-screen space is not available.
  void setLockScreenEnabled(bool value);
  bool lockScreenAvailable() const { return lockScreenAvailable_; }
  QString lockScreenFooter() const;

  // The page comes on screen: asks again whether the lock-screen space is available.
  void pageShown();

 Q_SIGNALS:
  void shelfEnabledChanged();
  void batteryEnabledChanged();
  void bluetoothEnabledChanged();
  void lockScreenEnabledChanged();
  void lockScreenAvailableChanged();

 private:
  const SettingsServices services_;
  bool lockScreenAvailable_ = false;
};
