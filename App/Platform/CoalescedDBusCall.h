#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>

// One D-Bus method call that is made again and again (a poll, a re-read after each change
// signal, a write of the latest value), never blocking and never more than one at a time:
// request() sends the call at once when none is in flight; while one is, it only marks that
// another is wanted, and that one call is sent when the answer comes. A peer that floods
// signals or stops answering thus costs at most one call in flight and one waiting.
//
// `make` builds the message when it is sent (so it carries the latest value); `answered` gets
// the reply or the error (a time-out included). Main thread only; both run on it.
class CoalescedDBusCall : public QObject {
  Q_OBJECT

 public:
  CoalescedDBusCall(QDBusConnection bus, std::function<QDBusMessage()> make,
                    std::function<void(const QDBusMessage& reply)> answered, int timeoutMs,
                    QObject* parent = nullptr);

  void request();
  bool isPending() const { return pending_; }

 private:
  void send();

  QDBusConnection bus_;
  const std::function<QDBusMessage()> make_;
  const std::function<void(const QDBusMessage&)> answered_;
  const int timeoutMs_;
  bool pending_ = false;
  bool again_ = false;
};
