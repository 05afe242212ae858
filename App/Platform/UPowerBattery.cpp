#include "Platform/UPowerBattery.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

namespace {

constexpr int kCallTimeoutMs = 1000;
const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kDisplayDevice = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.UPower.Device");

// UPower's device states.
enum State : uint {
  unknown = 0,
  charging = 1,
  discharging = 2,
  empty = 3,
  fullyCharged = 4,
  pendingCharge = 5,
  pendingDischarge = 6,
};

}  // namespace

UPowerBattery::UPowerBattery(QDBusConnection systemBus, QObject* parent)
    : QObject(parent), bus_(std::move(systemBus)) {}

bool UPowerBattery::isAvailable() const {
  if (!bus_.isConnected() || !bus_.interface()) return false;
  if (bus_.interface()->isServiceRegistered(kService).value()) return true;
  const QDBusReply<QStringList> activatable = bus_.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(kService);
}

std::optional<std::vector<BatteryReading>> UPowerBattery::read(bool pluggedInBefore) const {
  if (!bus_.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(
      kService, kDisplayDevice, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("GetAll"));
  call << kDeviceInterface;
  const QDBusReply<QVariantMap> reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid()) return std::nullopt;
  const QVariantMap properties = reply.value();
  if (!properties.value(QStringLiteral("IsPresent")).toBool()) {
    return std::vector<BatteryReading>{};
  }
  const uint state = properties.value(QStringLiteral("State")).toUInt();
  BatteryReading reading;
  reading.percentage = properties.value(QStringLiteral("Percentage")).toDouble();
  reading.charging = state == charging;
  reading.pluggedIn = state == unknown
                          ? pluggedInBefore
                          : (state == charging || state == fullyCharged || state == pendingCharge);
  reading.secondsRemaining =
      properties
          .value(reading.pluggedIn ? QStringLiteral("TimeToFull") : QStringLiteral("TimeToEmpty"))
          .toLongLong();
  return std::vector<BatteryReading>{reading};
}

void UPowerBattery::watch(std::function<void()> changed) {
  changed_ = std::move(changed);
  bus_.connect(kService, kDisplayDevice, QStringLiteral("org.freedesktop.DBus.Properties"),
               QStringLiteral("PropertiesChanged"), this,
               SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

void UPowerBattery::propertiesChanged(const QString&, const QVariantMap&, const QStringList&) {
  if (changed_) changed_();
}
