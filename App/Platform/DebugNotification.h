#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>

class QDBusMessage;

// A debugging notification of Tamberlyn's own, standing in for one posted on the default
// notification centre: the D-Bus signal `name` of the interface "tamberlyn.Debug" at the path
// "/tamberlyn", from any sender on `connection` (the session bus in the application), e.g.
//
//   dbus-send --session --type=signal /tamberlyn tamberlyn.Debug.onboardingStep int32:3
//
// Each one received is handed on with its arguments, whatever their number and types; what
// they mean is the receiver's to judge. Nothing is received when the connection is not
// connected. Main thread only.
class DebugNotification : public QObject {
  Q_OBJECT

 public:
  static constexpr char kPath[] = "/tamberlyn";
  static constexpr char kInterface[] = "tamberlyn.Debug";

  DebugNotification(QDBusConnection connection, const QString& name, QObject* parent = nullptr);
  ~DebugNotification() override;
  DebugNotification(const DebugNotification&) = delete;
  DebugNotification& operator=(const DebugNotification&) = delete;

  // Whether the bus took the subscription.
  bool isListening() const { return listening_; }

 Q_SIGNALS:
  void posted(const QVariantList& arguments);

 private Q_SLOTS:
  void receive(const QDBusMessage& message);

 private:
  // Set once in the constructor.
  QDBusConnection connection_;
  const QString name_;
  bool listening_ = false;
};
