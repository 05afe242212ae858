/*
 * Reports whether the power-saver profile is active by asking both known daemon names at once and
 * subscribing to their property changes. watch() keeps the callback, then sends the requests;
 * first answers and later signals both end in that callback, which gets true only for
 * "power-saver".
 */
#include "Platform/PowerProfiles.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

constexpr int kPowerProfilesCallTimeoutMs = 1000;

struct Daemon {
  const char* service;
  const char* path;
};
// The current name, then the one older daemons use.
constexpr Daemon kDaemons[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
};
const QString kPowerSaver = QStringLiteral("power-saver");

}  // namespace

PowerProfiles::PowerProfiles(QDBusConnection systemBus, QObject* parent)
    : QObject(parent), bus_(std::move(systemBus)) {}

void PowerProfiles::watch(std::function<void(bool)> changed) {
  // Stored first, as the reply handler and the slot both read it.
  changed_ = std::move(changed);
  if (!bus_.isConnected()) return;
  for (const Daemon& daemon : kDaemons) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(daemon.service), QString::fromLatin1(daemon.path),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // The service name doubles as the name of the interface that holds the property.
    get << QString::fromLatin1(daemon.service) << QStringLiteral("ActiveProfile");
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get, kPowerProfilesCallTimeoutMs), this);
    // At most one daemon runs; whichever answers gives the state.
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
      // Deferred because the watcher is still emitting the signal being handled.
      call->deleteLater();
      const QDBusPendingReply<QDBusVariant> reply = *call;
      // An absent daemon gives an error reply, which is dropped without a call.
      if (reply.isValid() && changed_) changed_(reply.value().variant().toString() == kPowerSaver);
    });
    bus_.connect(QString::fromLatin1(daemon.service), QString::fromLatin1(daemon.path),
                 QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
  }
}

void PowerProfiles::propertiesChanged(const QString&, const QVariantMap& changed,
                                      const QStringList&) {
  // The signal lists only the properties that changed, so one without the profile says nothing
  // about it.
  const auto profile = changed.find(QStringLiteral("ActiveProfile"));
  if (profile == changed.end() || !changed_) return;
  changed_(profile->toString() == kPowerSaver);
}
