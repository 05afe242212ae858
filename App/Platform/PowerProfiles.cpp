#include "Platform/PowerProfiles.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

constexpr int kCallTimeoutMs = 1000;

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

bool PowerProfiles::isPowerSaver() const {
  if (!bus_.isConnected()) return false;
  for (const Daemon& daemon : kDaemons) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(daemon.service), QString::fromLatin1(daemon.path),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QString::fromLatin1(daemon.service) << QStringLiteral("ActiveProfile");
    const QDBusReply<QDBusVariant> reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.isValid()) return reply.value().variant().toString() == kPowerSaver;
  }
  return false;
}

void PowerProfiles::watch(std::function<void(bool)> changed) {
  changed_ = std::move(changed);
  for (const Daemon& daemon : kDaemons) {
    bus_.connect(QString::fromLatin1(daemon.service), QString::fromLatin1(daemon.path),
                 QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
  }
}

void PowerProfiles::propertiesChanged(const QString&, const QVariantMap& changed,
                                      const QStringList&) {
  const auto profile = changed.find(QStringLiteral("ActiveProfile"));
  if (profile == changed.end() || !changed_) return;
  changed_(profile->toString() == kPowerSaver);
}
