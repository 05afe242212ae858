#include "Platform/UPowerBattery.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QVariantMap>

#include "Platform/CoalescedDBusCall.h"
#include "Runtime/Scheduler.h"

namespace {

constexpr int kUPowerCallTimeoutMs = 1000;
// Between reads that UPower left unanswered.
constexpr double kFirstReadAgainSeconds = 1.0;
constexpr double kLongestReadAgainSeconds = 60.0;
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

// UPower's device type of a laptop battery; the display device takes another type (a UPS, or
// none) when the machine has no battery of its own.
constexpr uint kBatteryType = 2;

// Errors that asking again does not mend: no UPower on the bus, or one the bus cannot start.
// The name's registration brings the next read.
bool waitsForUPower(const QString& error) {
  return error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
         error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
         error.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

}  // namespace

UPowerBattery::UPowerBattery(QDBusConnection systemBus, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      bus_(std::move(systemBus)),
      scheduler_(scheduler),
      readBackoff_(kFirstReadAgainSeconds, kLongestReadAgainSeconds) {}

UPowerBattery::~UPowerBattery() { cancelReadAgain(); }

bool UPowerBattery::isAvailable() const {
  if (!bus_.isConnected() || !bus_.interface()) return false;
  if (bus_.interface()->isServiceRegistered(kService).value()) return true;
  const QDBusReply<QStringList> activatable = bus_.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(kService);
}

std::vector<BatteryReading> UPowerBattery::readingsOf(const QVariantMap& properties,
                                                      bool pluggedInBefore) {
  if (!properties.value(QStringLiteral("IsPresent")).toBool() ||
      properties.value(QStringLiteral("Type")).toUInt() != kBatteryType) {
    return {};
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
  return {reading};
}

void UPowerBattery::watch(std::function<void(const QVariantMap&)> answered) {
  if (read_) return;
  read_ = new CoalescedDBusCall(
      bus_,
      [] {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kService, kDisplayDevice, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("GetAll"));
        call << kDeviceInterface;
        return call;
      },
      [this, answered = std::move(answered)](const QDBusMessage& message) {
        const QDBusReply<QVariantMap> reply(message);
        if (reply.isValid()) {
          readBackoff_.reset();
          answered(reply.value());
        } else if (message.type() == QDBusMessage::ErrorMessage &&
                   !waitsForUPower(message.errorName())) {
          readAgainLater();
        }
      },
      kUPowerCallTimeoutMs, this);
  bus_.connect(kService, kDisplayDevice, QStringLiteral("org.freedesktop.DBus.Properties"),
               QStringLiteral("PropertiesChanged"), this,
               SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
  // A UPower that starts (again) announces no change of what it finds: it is read.
  auto* watcher =
      new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForRegistration, this);
  connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    cancelReadAgain();
    readBackoff_.reset();
    read_->request();
  });
  read_->request();
}

void UPowerBattery::readAgainLater() {
  if (readAgain_) return;
  QPointer<UPowerBattery> self(this);
  readAgain_ = scheduler_.after(readBackoff_.next(), [self] {
    if (!self) return;
    self->readAgain_.reset();
    self->read_->request();
  });
}

void UPowerBattery::cancelReadAgain() {
  if (readAgain_) readAgain_->cancel();
  readAgain_.reset();
}

void UPowerBattery::propertiesChanged(const QString&, const QVariantMap&, const QStringList&) {
  if (read_) read_->request();
}
