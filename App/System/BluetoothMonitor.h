#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Runtime/RetryBackoff.h"
#include "Services/MediaServices.h"
#include "Services/BluetoothAudioDevice.h"

class ScheduledWork;
class Scheduler;

// The connected Bluetooth audio devices (earbuds, headphones, speakers) as BlueZ reports them
// on the system bus, with their names, addresses and battery levels, and the model's news of
// one that connects.
//
// An audio device is one of the Audio/Video major class, with an "audio-…" icon, or offering
// a headset or audio-sink profile. A device that connects is announced 1.5 s later (by then
// BlueZ usually knows its battery), only if it is still connected; devices connected before
// start() and those found by connectedDevice() are listed but never announced.
//
// BlueZ may stop, restart or start after the monitor: when it goes away its devices leave the
// list, and when it comes back its devices are read again, the connected ones listed silently.
// A BlueZ that is on the bus but does not answer that read (hung, busy starting) or answers it
// with an error is asked again, at growing intervals, until it answers.
//
// Main thread only. The scheduler must outlive the monitor.
class BluetoothMonitor final : public QObject, public BluetoothPort {
  Q_OBJECT

 public:
  BluetoothMonitor(QDBusConnection systemBus, Scheduler& scheduler, QObject* parent = nullptr);
  ~BluetoothMonitor() override;

  // Starts watching, and asks BlueZ (without waiting) for the devices already connected,
  // which are listed when it answers, without announcing them. A second call does nothing.
  void start() override;
  // BlueZ is on the system bus.
  bool isAuthorized() const override;
  // Refreshes and returns the record of the connected audio device with this address.
  std::optional<BluetoothAudioDevice> connectedDevice(const QString& address) override;
  std::vector<BluetoothAudioDevice> connected() const override { return connected_; }

 Q_SIGNALS:
  void connectedChanged();

 private Q_SLOTS:
  void interfacesAdded(const QDBusMessage& message);
  void interfacesRemoved(const QDBusMessage& message);
  void propertiesChanged(const QDBusMessage& message);
  void bluezOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

 private:
  // What BlueZ told about one device object.
  struct Device {
    QString address;
    QString name;
    QString alias;
    QString icon;
    uint deviceClass = 0;
    QStringList uuids;
    bool connected = false;
    std::optional<int> battery;

    bool isAudio() const;
    BluetoothAudioDevice record() const;
  };

  // Asks BlueZ for all its objects, without waiting; the answer replaces what was known.
  void readManagedObjects();
  void listManagedObjects(const QDBusMessage& reply);
  // After a read that BlueZ did not answer: the next one, later.
  void readAgainLater();
  void cancelReadAgain();
  void forgetDevices();
  void merge(const QString& path, const QString& interface, const QVariantMap& properties);
  void deviceConnected(const QString& path);
  void deviceDisconnected(const QString& path);
  void track(const QString& path, bool announce);
  void refreshIfListed(const QString& path);
  void removeAddress(const QString& address);
  void notifyConnectedChange();

  QDBusConnection bus_;
  Scheduler& scheduler_;
  bool started_ = false;
  // Counts BlueZ's comings and goings; an answer from an earlier one is stale.
  quint64 bluezGeneration_ = 0;
  RetryBackoff readBackoff_;
  std::shared_ptr<ScheduledWork> readAgain_;
  std::map<QString, Device> devices_;                                       // by object path
  std::map<QString, std::shared_ptr<ScheduledWork>> pendingAnnouncements_;  // by object path
  std::vector<BluetoothAudioDevice> connected_;
};
