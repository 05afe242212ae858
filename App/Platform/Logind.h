#pragma once

#include <QDBusConnection>
#include <QString>

// The caller's login session in systemd-logind, on the system bus it is given. logind lets
// the user of a session set a backlight without root.
//
// Main thread; calls block for at most a short time-out.
class LogindSession {
 public:
  // `sessionPath` "…/session/auto" is whatever session the calling process belongs to (or
  // the user's display session when the process is outside any).
  explicit LogindSession(QDBusConnection systemBus, QString sessionPath = QStringLiteral(
                                                        "/org/freedesktop/login1/session/auto"));

  // Session.SetBrightness(subsystem, name, value), e.g. ("backlight", "intel_backlight", 96).
  // False when logind is missing, refuses, or does not answer in time.
  bool setBrightness(const QString& subsystem, const QString& name, quint32 value);

 private:
  QDBusConnection bus_;
  const QString sessionPath_;
};
