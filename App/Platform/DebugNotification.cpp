/*
 * Subscribes to one named D-Bus signal for the lifetime of the object and emits the arguments of
 * each message as posted().
 */
#include "Platform/DebugNotification.h"

#include <QDBusMessage>

DebugNotification::DebugNotification(QDBusConnection connection, const QString& name,
                                     QObject* parent)
    : QObject(parent), connection_(std::move(connection)), name_(name) {
  // A slot taking the message itself receives the signal whatever its arguments are.
  listening_ =
      connection_.isConnected() &&
      connection_.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                          name_, this, SLOT(receive(QDBusMessage)));
}

DebugNotification::~DebugNotification() {
  if (listening_) {
    // The arguments repeat those of connect(), since Qt finds the subscription to remove by
    // matching them. A refused subscription leaves nothing to undo.
    connection_.disconnect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                           name_, this, SLOT(receive(QDBusMessage)));
  }
}

void DebugNotification::receive(const QDBusMessage& message) { Q_EMIT posted(message.arguments()); }
