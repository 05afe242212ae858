/*
 * Follows whether BlueZ has an owner on the bus. A watcher reports owner changes, and check() asks
 * directly, at construction and on request; both end in setPresent(), which signals only a changed
 * value.
 */
#include "Onboarding/SetupSources.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {

const QString kBluez = QStringLiteral("org.bluez");

}  // namespace

BluezPresence::BluezPresence(QDBusConnection connection, QObject* parent)
    : QObject(parent),
      connection_(std::move(connection)),
      watcher_(new QDBusServiceWatcher(kBluez, connection_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this)) {
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) {
            // An empty new owner means that the name was given up, so the service is gone.
            setPresent(!newOwner.isEmpty());
          });
  // Asked after the watcher is connected, so that a change during the question is still noticed.
  check();
}

BluezPresence::~BluezPresence() = default;

void BluezPresence::check() {
  // One question at a time; the flag is cleared when the call finishes, also after an error.
  if (asking_) return;
  if (!connection_.isConnected()) {
    setPresent(false);
    return;
  }
  asking_ = true;
  QDBusMessage question = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  question << kBluez;
  auto* call = new QDBusPendingCallWatcher(connection_.asyncCall(question), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    asking_ = false;
    QDBusPendingReply<bool> reply = *call;
    // An error counts as not present.
    setPresent(!reply.isError() && reply.value());
  });
}

void BluezPresence::setPresent(bool present) {
  // present_ starts empty, which differs from false, so a first answer of false is signalled too.
  if (present_ == present) return;
  present_ = present;
  Q_EMIT presenceChanged();
}
