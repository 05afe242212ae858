#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>

#include "Media/MediaPlayerBus.h"

class PlayerSignalCoalescer;

// The MPRIS players on a D-Bus connection (the session bus in the application, a private bus
// in tests). Players are found with ListNames and followed through NameOwnerChanged; their
// PropertiesChanged and Seeked signals, sent from the players' unique names, are traced back
// to the players' bus names. The signals are received off the main thread and handed over
// merged, at most once every `signalIntervalMs` (a player may send thousands a second). Every call is asynchronous with `timeoutMs`, so a frozen player
// costs a late "no answer" and never blocks the caller.
class MprisPlayerBus : public QObject, public MediaPlayerBus {
  Q_OBJECT

 public:
  explicit MprisPlayerBus(QDBusConnection connection, int timeoutMs = 1500,
                          int signalIntervalMs = 50, QObject* parent = nullptr);
  ~MprisPlayerBus() override;

  void start() override;
  QStringList players() const override;
  void read(const QString& busName, const QString& interface, Reply done) override;
  void call(const QString& busName, const QString& interface, const QString& method,
            const QVariantList& arguments, std::function<void(bool)> done) override;
  void write(const QString& busName, const QString& interface, const QString& property,
             const QVariant& value, std::function<void(bool)> done) override;

  // A D-Bus value as plain Qt values: maps, lists and string lists instead of QDBusArgument,
  // object paths as text, variants unwrapped.
  static QVariant plain(const QVariant& value);

 private Q_SLOTS:
  void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

 private:
  void addPlayer(const QString& name, const QString& owner);
  // The senders (unique names) that signalled a change, oldest first; `others` when more
  // signalled than were kept apart.
  void playersSignalled(const QStringList& senders, bool others);
  void send(const QDBusMessage& message, std::function<void(const QDBusMessage*)> done);

  QDBusConnection connection_;
  const int timeoutMs_;
  const int signalIntervalMs_;
  std::unique_ptr<PlayerSignalCoalescer> signals_;
  bool started_ = false;
  // Player bus name to its owner's unique name (empty until known).
  QHash<QString, QString> owners_;
};
