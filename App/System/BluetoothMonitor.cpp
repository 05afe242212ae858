/*
 * Follows BlueZ over D-Bus and keeps two collections: `devices_` mirrors what BlueZ last said
 * about an object path, and `connected_` holds the records of connected audio devices that callers
 * see. Signals pass through merge() into `devices_`, and the connected flag before and after
 * decides whether the device is treated as connected, disconnected or merely refreshed. A new
 * connection waits 1.5 s before track() lists and announces it, whereas devices found by a full
 * read are listed at once and silently. When BlueZ changes owner, the old state is dropped and a
 * generation number makes late answers void.
 */
#include "System/BluetoothMonitor.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <algorithm>

#include "Runtime/Scheduler.h"

namespace {

constexpr int kBluezCallTimeoutMs = 2000;
// Between reads that BlueZ left unanswered.
constexpr double kFirstReadAgainSeconds = 1.0;
constexpr double kLongestReadAgainSeconds = 30.0;
// Values that BlueZ sends within this time, such as the battery level, are merged first and so
// appear in the announced record.
constexpr double kAnnounceDelaySeconds = 1.5;
const QString kBluezService = QStringLiteral("org.bluez");
const QString kBluezDeviceInterface = QStringLiteral("org.bluez.Device1");
const QString kBatteryInterface = QStringLiteral("org.bluez.Battery1");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The Bluetooth major device class Audio/Video.
constexpr uint kAudioVideoMajorClass = 4;
// Headset, audio sink (A2DP) and hands-free profiles.
const char* const kAudioProfiles[] = {"00001108-", "0000110b-", "0000111e-"};

using InterfaceMap = QMap<QString, QVariantMap>;

// Makes "AA:BB" and "aa-bb" compare equal, so connectedDevice() accepts either spelling. The
// stored addresses keep the form BlueZ sent.
QString normalisedAddress(QString address) {
  return address.toLower().replace(QLatin1Char(':'), QLatin1Char('-'));
}

}  // namespace

bool BluetoothMonitor::Device::isAudio() const {
  // Bits 8 to 12 of the class hold the major class: 0x240404 shifted right by 8 is 0x2404, and its
  // low five bits give 4. The icon and the profiles are further chances for a device whose class
  // does not tell.
  if (((deviceClass >> 8) & 0x1f) == kAudioVideoMajorClass) return true;
  if (icon.startsWith(QLatin1String("audio-"))) return true;
  return std::any_of(uuids.begin(), uuids.end(), [](const QString& uuid) {
    return std::any_of(std::begin(kAudioProfiles), std::end(kAudioProfiles),
                       [&](const char* profile) {
                         // The dash at the end of the prefix makes the whole first group of the
                         // UUID count, and hex digits may come in either case.
                         return uuid.startsWith(QLatin1String(profile), Qt::CaseInsensitive);
                       });
  });
}

BluetoothAudioDevice BluetoothMonitor::Device::record() const {
  BluetoothAudioDevice device;
  device.name = !alias.isEmpty()  ? alias
                : !name.isEmpty() ? name
                                  : QStringLiteral("Bluetooth device");
  device.address = address;
  // A level of 0 is left out just like an unknown one, so the record carries 1 to 100 or nothing.
  if (battery && *battery >= 1) device.batterySingle = battery;
  return device;
}

BluetoothMonitor::BluetoothMonitor(QDBusConnection systemBus, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      bus_(std::move(systemBus)),
      scheduler_(scheduler),
      readBackoff_(kFirstReadAgainSeconds, kLongestReadAgainSeconds) {}

BluetoothMonitor::~BluetoothMonitor() {
  // The callbacks would find their QPointer null anyway; cancelling keeps dead work from waiting
  // in the scheduler.
  for (auto& [path, work] : pendingAnnouncements_) work->cancel();
  cancelReadAgain();
}

// Call this after `connected_` has its new content, since listeners may read the list straight
// away.
void BluetoothMonitor::notifyConnectedChange() {
  Q_EMIT connectedChanged();
  if (onConnectedChange) onConnectedChange();
}

bool BluetoothMonitor::isAuthorized() const {
  // Unlike the device reads, this waits for an answer, but from the bus daemon and not from BlueZ.
  // A failed query counts as not registered.
  return bus_.isConnected() && bus_.interface() &&
         bus_.interface()->isServiceRegistered(kBluezService).value();
}

void BluetoothMonitor::start() {
  if (started_) return;
  started_ = true;
  if (!bus_.isConnected()) return;
  // The signals are subscribed to before the first read, so that a change between the two is not
  // lost.
  bus_.connect(kBluezService, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"),
               this, SLOT(interfacesAdded(QDBusMessage)));
  bus_.connect(kBluezService, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"),
               this, SLOT(interfacesRemoved(QDBusMessage)));
  // Devices have object paths of their own, so the empty path matches them all;
  // propertiesChanged() filters by interface.
  bus_.connect(kBluezService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(propertiesChanged(QDBusMessage)));
  auto* watcher =
      new QDBusServiceWatcher(kBluezService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
          &BluetoothMonitor::bluezOwnerChanged);
  readManagedObjects();
}

void BluetoothMonitor::readManagedObjects() {
  const QDBusMessage call = QDBusMessage::createMethodCall(
      kBluezService, QStringLiteral("/"), kObjectManager, QStringLiteral("GetManagedObjects"));
  // Asked without waiting: BlueZ may be slow or stopped, and the island must not be.
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kBluezCallTimeoutMs), this);
  // The generation is captured when the call is sent. If BlueZ restarts while a call from
  // generation 4 is under way, the number is 5 when the answer comes, and the answer is dropped
  // instead of bringing back old devices.
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, pending, generation = bluezGeneration_] {
            // Placed before the early returns so that no path leaks the watcher, and deferred
            // because the watcher is still emitting this signal.
            pending->deleteLater();
            if (generation != bluezGeneration_) return;
            const QDBusMessage reply = pending->reply();
            if (reply.type() == QDBusMessage::ReplyMessage) {
              readBackoff_.reset();
              listManagedObjects(reply);
              return;
            }
            // A BlueZ that is not on the bus is read when it comes (bluezOwnerChanged).
            const QString error = reply.errorName();
            if (error != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") &&
                error != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
              // Other failures, a timeout among them, may occur with BlueZ still on the bus; no
              // owner change would then trigger another read.
              readAgainLater();
            }
          });
}

void BluetoothMonitor::readAgainLater() {
  // One retry at a time; further failures do not add timers.
  if (readAgain_) return;
  QPointer<BluetoothMonitor> self(this);
  readAgain_ = scheduler_.after(readBackoff_.next(), [self] {
    if (!self) return;
    // Cleared before reading, or a renewed failure would take this finished timer for a pending
    // one and schedule nothing.
    self->readAgain_.reset();
    self->readManagedObjects();
  });
}

void BluetoothMonitor::cancelReadAgain() {
  if (readAgain_) readAgain_->cancel();
  readAgain_.reset();
}

void BluetoothMonitor::bluezOwnerChanged(const QString&, const QString& oldOwner,
                                         const QString& newOwner) {
  // Raised first, so answers still on their way from the last owner are recognised as stale.
  ++bluezGeneration_;
  // Another BlueZ, or none: what was asked of the last one is over.
  cancelReadAgain();
  readBackoff_.reset();
  // A BlueZ that stops takes its connections with it.
  if (!oldOwner.isEmpty()) forgetDevices();
  // Both this and the test above hold when one BlueZ directly replaces another: the old devices go
  // first, then the new one is read.
  if (!newOwner.isEmpty()) readManagedObjects();
}

void BluetoothMonitor::forgetDevices() {
  for (auto& [path, work] : pendingAnnouncements_) work->cancel();
  pendingAnnouncements_.clear();
  devices_.clear();
  // Listeners hear of it only if a device was actually listed; known but unlisted devices vanish
  // silently.
  if (connected_.empty()) return;
  connected_.clear();
  notifyConnectedChange();
}

void BluetoothMonitor::listManagedObjects(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  const auto objects =
      qdbus_cast<QMap<QDBusObjectPath, InterfaceMap>>(reply.arguments().constFirst());
  // The answer is all that BlueZ has now, and newer than every signal before it.
  devices_.clear();
  // The answer nests object path, interface and properties. merge() passes over interfaces it does
  // not know, so adapters leave no entry in `devices_`.
  for (auto object = objects.begin(); object != objects.end(); ++object) {
    for (auto interface = object->begin(); interface != object->end(); ++interface) {
      merge(object.key().path(), interface.key(), interface.value());
    }
  }
  // Addresses are collected first because removeAddress() erases from `connected_`, which would
  // invalidate the loop over it.
  std::vector<QString> gone;
  for (const BluetoothAudioDevice& listed : connected_) {
    if (std::none_of(devices_.begin(), devices_.end(), [&](const auto& known) {
          return known.second.connected && known.second.address == listed.address;
        })) {
      gone.push_back(listed.address);
    }
  }
  for (const QString& address : gone) removeAddress(address);
  for (const auto& [path, device] : devices_) {
    // These devices were found connected rather than seen connecting, hence no announcement.
    // Announcements already pending are left alone, so a connection signalled shortly before the
    // answer is still reported.
    if (device.connected) track(path, false);
  }
}

// Properties missing from the map keep their old values, so the same code serves a full read and a
// signal that carries only what changed.
void BluetoothMonitor::merge(const QString& path, const QString& interface,
                             const QVariantMap& properties) {
  if (interface == kBatteryInterface) {
    auto found = devices_.find(path);
    // The entry may have to be made here: the map is ordered by name, so Battery1 comes before
    // Device1 of the same object.
    if (found == devices_.end()) found = devices_.emplace(path, Device{}).first;
    const auto percentage = properties.find(QStringLiteral("Percentage"));
    // Battery1 promises 0…100; a device that sends more (255 for "unknown") is clamped.
    if (percentage != properties.end()) {
      // A value that is not a number converts to 0, which record() then leaves out.
      found->second.battery = std::clamp(percentage->toInt(), 0, 100);
    }
    return;
  }
  if (interface != kBluezDeviceInterface) return;
  Device& device = devices_[path];
  for (auto property = properties.begin(); property != properties.end(); ++property) {
    const QString& key = property.key();
    if (key == QLatin1String("Address")) {
      device.address = property->toString();
    } else if (key == QLatin1String("Name")) {
      device.name = property->toString();
    } else if (key == QLatin1String("Alias")) {
      device.alias = property->toString();
    } else if (key == QLatin1String("Icon")) {
      device.icon = property->toString();
    } else if (key == QLatin1String("Class")) {
      device.deviceClass = property->toUInt();
    } else if (key == QLatin1String("UUIDs")) {
      // The cast accepts the list whether Qt has already unpacked it or still holds it as a raw
      // D-Bus argument.
      device.uuids = qdbus_cast<QStringList>(*property);
    } else if (key == QLatin1String("Connected")) {
      device.connected = property->toBool();
    }
  }
}

void BluetoothMonitor::interfacesAdded(const QDBusMessage& message) {
  if (message.arguments().size() < 2) return;
  const QString path = qdbus_cast<QDBusObjectPath>(message.arguments().at(0)).path();
  const auto interfaces = qdbus_cast<InterfaceMap>(message.arguments().at(1));
  // Without this test the lookup after the merge would create an empty entry for an adapter or
  // other unrelated object.
  if (!interfaces.contains(kBluezDeviceInterface) && !interfaces.contains(kBatteryInterface)) return;
  // Read before merge() overwrites the flag. count() comes first because the index operator would
  // add a missing path.
  const bool wasConnected = devices_.count(path) && devices_[path].connected;
  for (auto interface = interfaces.begin(); interface != interfaces.end(); ++interface) {
    merge(path, interface.key(), interface.value());
  }
  const bool isConnected = devices_[path].connected;
  if (isConnected && !wasConnected) {
    deviceConnected(path);
  } else if (!isConnected && wasConnected) {
    // A known device that BlueZ adds again (after a restart) may not be connected any more.
    deviceDisconnected(path);
  } else {
    refreshIfListed(path);
  }
}

void BluetoothMonitor::interfacesRemoved(const QDBusMessage& message) {
  if (message.arguments().size() < 2) return;
  const QString path = qdbus_cast<QDBusObjectPath>(message.arguments().at(0)).path();
  const auto interfaces = qdbus_cast<QStringList>(message.arguments().at(1));
  const auto found = devices_.find(path);
  if (found == devices_.end()) return;
  if (interfaces.contains(kBluezDeviceInterface)) {
    // Must come before the erase, since deviceDisconnected() takes the address from `devices_`.
    deviceDisconnected(path);
    devices_.erase(path);
  } else if (interfaces.contains(kBatteryInterface)) {
    // The device itself stays connected; only its listed record loses the battery level.
    found->second.battery.reset();
    refreshIfListed(path);
  }
}

void BluetoothMonitor::propertiesChanged(const QDBusMessage& message) {
  if (message.arguments().size() < 2) return;
  const QString path = message.path();
  const QString interface = message.arguments().at(0).toString();
  if (interface != kBluezDeviceInterface && interface != kBatteryInterface) return;
  const auto changed = qdbus_cast<QVariantMap>(message.arguments().at(1));
  const bool wasConnected = devices_.count(path) && devices_[path].connected;
  // For a path not seen before, this makes an entry with just the values in the signal; track()
  // passes over it while it has no address.
  merge(path, interface, changed);
  const bool isConnected = devices_[path].connected;
  if (isConnected && !wasConnected) {
    deviceConnected(path);
  } else if (!isConnected && wasConnected) {
    deviceDisconnected(path);
  } else {
    refreshIfListed(path);
  }
}

void BluetoothMonitor::deviceConnected(const QString& path) {
  // A repeated connection restarts the delay, and the assignment below replaces the cancelled
  // work, so one announcement at most is pending per path.
  if (auto pending = pendingAnnouncements_.find(path); pending != pendingAnnouncements_.end()) {
    pending->second->cancel();
  }
  QPointer<BluetoothMonitor> self(this);
  pendingAnnouncements_[path] = scheduler_.after(kAnnounceDelaySeconds, [self, path] {
    if (!self) return;
    self->pendingAnnouncements_.erase(path);
    // A device that went away during the delay is not news any more.
    const auto found = self->devices_.find(path);
    if (found != self->devices_.end() && found->second.connected) self->track(path, true);
  });
}

void BluetoothMonitor::deviceDisconnected(const QString& path) {
  // A connection that ends within the 1.5 s is therefore not announced.
  if (auto pending = pendingAnnouncements_.find(path); pending != pendingAnnouncements_.end()) {
    pending->second->cancel();
    pendingAnnouncements_.erase(pending);
  }
  const auto found = devices_.find(path);
  if (found != devices_.end()) removeAddress(found->second.address);
}

void BluetoothMonitor::removeAddress(const QString& address) {
  const auto end = std::remove_if(connected_.begin(), connected_.end(),
                                  [&](const auto& device) { return device.address == address; });
  // Nothing was listed under this address, as with a mouse or a device whose delay had not run
  // out, so there is no change to report.
  if (end == connected_.end()) return;
  connected_.erase(end, connected_.end());
  notifyConnectedChange();
}

void BluetoothMonitor::track(const QString& path, bool announce) {
  const auto found = devices_.find(path);
  if (found == devices_.end()) return;
  const Device& device = found->second;
  // Keeps devices that are not audio out of the list. An address is required because entries are
  // replaced and removed by it.
  if (!device.isAudio() || device.address.isEmpty()) return;
  const BluetoothAudioDevice record = device.record();
  // Removing the old record before appending keeps one entry per address and puts the device
  // tracked last at the end.
  connected_.erase(
      std::remove_if(connected_.begin(), connected_.end(),
                     [&](const auto& listed) { return listed.address == record.address; }),
      connected_.end());
  connected_.push_back(record);
  notifyConnectedChange();
  // Called after the list has changed, so a handler already finds the device there.
  if (announce && onConnect) onConnect(record);
}

void BluetoothMonitor::refreshIfListed(const QString& path) {
  const auto found = devices_.find(path);
  if (found == devices_.end()) return;
  const BluetoothAudioDevice record = found->second.record();
  for (BluetoothAudioDevice& listed : connected_) {
    // Replaces the record in place, which keeps the order of the list, and adds nothing for an
    // unlisted device. An update that leaves the record equal, such as a change of icon, stays
    // silent.
    if (listed.address == record.address && listed != record) {
      listed = record;
      notifyConnectedChange();
      return;
    }
  }
}

std::optional<BluetoothAudioDevice> BluetoothMonitor::connectedDevice(const QString& address) {
  const QString wanted = normalisedAddress(address);
  for (const auto& [path, device] : devices_) {
    if (!device.connected || normalisedAddress(device.address) != wanted) continue;
    // Lists the device at once even if its announcement is still waiting; that work stays
    // scheduled and announces it later.
    track(path, false);
    for (const BluetoothAudioDevice& listed : connected_) {
      if (listed.address == device.address) return listed;
    }
    // The device is connected but track() did not accept it, for instance because it is not an
    // audio device.
    return std::nullopt;
  }
  return std::nullopt;
}
