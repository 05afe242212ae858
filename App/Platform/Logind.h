#pragma once

#include <functional>

#include <QDBusConnection>
#include <QString>
#include <memory>

class CoalescedDBusCall;

// The caller's login session in systemd-logind, on the system bus it is given. logind lets
// the user of a session set a backlight without root.
//
// Main thread only; nothing waits on logind.
class LogindSession {
 public:
  // `sessionPath` "…/session/auto" is whatever session the calling process belongs to (or
  // the user's display session when the process is outside any).
  explicit LogindSession(QDBusConnection systemBus, QString sessionPath = QStringLiteral(
                                                        "/org/freedesktop/login1/session/auto"));
  ~LogindSession();
  LogindSession(const LogindSession&) = delete;
  LogindSession& operator=(const LogindSession&) = delete;

  // Session.SetBrightness(subsystem, name, value), e.g. ("backlight", "intel_backlight", 96),
  // sent without waiting for the answer; values set while one is in flight collapse into the
  // latest. False only when there is no bus; a refusal shows as a level that did not move.
  bool setBrightness(const QString& subsystem, const QString& name, quint32 value);

  // Called on the main thread when logind answers a write with an error (a time-out included).
  std::function<void()> onRefused;
  // Called on the main thread when logind answers a write without an error.
  std::function<void()> onAccepted;

 private:
  QDBusConnection bus_;
  const QString sessionPath_;
  std::unique_ptr<CoalescedDBusCall> call_;
  // The next call's arguments.
  QString subsystem_;
  QString name_;
  quint32 value_ = 0;
};
