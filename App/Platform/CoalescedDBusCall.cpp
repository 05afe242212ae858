/*
 * Keeps at most one call in flight: request() either sends or sets a flag, and the finished
 * handler delivers the reply and then sends once more if the flag is set.
 */
#include "Platform/CoalescedDBusCall.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

CoalescedDBusCall::CoalescedDBusCall(QDBusConnection bus, std::function<QDBusMessage()> make,
                                     std::function<void(const QDBusMessage&)> answered,
                                     int timeoutMs, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      make_(std::move(make)),
      answered_(std::move(answered)),
      timeoutMs_(timeoutMs) {}

void CoalescedDBusCall::request() {
  if (pending_) {
    // A flag, not a count: three requests during one call lead to one further call.
    again_ = true;
    return;
  }
  send();
}

void CoalescedDBusCall::send() {
  if (!bus_.isConnected()) {
    // Without a connection the error is delivered from within request() itself, and pending_ stays
    // false.
    answered_(QDBusMessage::createError(QDBusError::Disconnected,
                                        QStringLiteral("not connected to the bus")));
    return;
  }
  pending_ = true;
  again_ = false;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(make_(), timeoutMs_), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
    watcher->deleteLater();
    // Cleared before the callback, so a request() made inside it sends at once; the !pending_
    // check below then prevents a second send.
    pending_ = false;
    const QDBusMessage reply = watcher->reply();
    // `answered` may delete this object (or ask again); nothing of it is used after.
    QPointer<CoalescedDBusCall> self(this);
    answered_(reply);
    if (self && again_ && !pending_) send();
  });
}
