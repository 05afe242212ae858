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
// Main thread only; reads block for at most a short time-out.
class PowerProfiles : public QObject {
  Q_OBJECT

 public:
  explicit PowerProfiles(QDBusConnection systemBus, QObject* parent = nullptr);

  // The active profile is "power-saver"; false when no daemon answers.
  bool isPowerSaver() const;
  // Calls `changed` with the new state on the main thread whenever the profile changes.
  void watch(std::function<void(bool powerSaver)> changed);

 private Q_SLOTS:
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);

 private:
  QDBusConnection bus_;
  std::function<void(bool)> changed_;
};
