#include "Platform/Logind.h"

#include <QDBusMessage>

namespace {

constexpr int kCallTimeoutMs = 1000;

}  // namespace

LogindSession::LogindSession(QDBusConnection systemBus, QString sessionPath)
    : bus_(std::move(systemBus)), sessionPath_(std::move(sessionPath)) {}

bool LogindSession::setBrightness(const QString& subsystem, const QString& name, quint32 value) {
  if (!bus_.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), sessionPath_,
      QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetBrightness"));
  call << subsystem << name << value;
  const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage;
}
