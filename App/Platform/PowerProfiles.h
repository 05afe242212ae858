#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

// The power profile the user chose in power-profiles-daemon, on the system bus: "power-saver"
// is the machine's low power mode. Looks for the daemon under its current name first and its
// older one second.
//
// Main thread only; nothing waits on the daemon.
class PowerProfiles : public QObject {
  Q_OBJECT

 public:
  explicit PowerProfiles(QDBusConnection systemBus, QObject* parent = nullptr);

  // Asks for the active profile and calls `changed` with whether it is "power-saver" once a
  // daemon answers (never when none does), then again whenever the profile changes.
  void watch(std::function<void(bool powerSaver)> changed);

 private Q_SLOTS:
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);

 private:
  QDBusConnection bus_;
  std::function<void(bool)> changed_;
};
