/*
 * Passes brightness writes to logind through one CoalescedDBusCall. setBrightness() only stores
 * the arguments and asks for a send; the first lambda builds the message from those fields, and
 * the second turns the reply into onAccepted or onRefused.
 */
#include "Platform/Logind.h"

#include <QDBusMessage>
#include <QLoggingCategory>

#include "Platform/CoalescedDBusCall.h"

Q_LOGGING_CATEGORY(lcLogind, "tamberlyn.logind")

namespace {

constexpr int kCallTimeoutMs = 1000;

}  // namespace

LogindSession::LogindSession(QDBusConnection systemBus, QString sessionPath)
    : bus_(std::move(systemBus)), sessionPath_(std::move(sessionPath)) {
  call_ = std::make_unique<CoalescedDBusCall>(
      bus_,
      [this] {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), sessionPath_,
            QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetBrightness"));
        call << subsystem_ << name_ << value_;
        return call;
      },
      [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
          qCInfo(lcLogind) << "Tamberlyn: the login session did not set the brightness:"
                           << reply.errorName();
          if (onRefused) onRefused();
          return;
        }
        if (onAccepted) onAccepted();
      },
      kCallTimeoutMs);
}

// Defined here because the header only forward-declares CoalescedDBusCall, and unique_ptr needs
// the complete type to delete it.
LogindSession::~LogindSession() = default;

bool LogindSession::setBrightness(const QString& subsystem, const QString& name, quint32 value) {
  if (!bus_.isConnected()) return false;
  // Stored before request(), since the message is built from these fields.
  subsystem_ = subsystem;
  name_ = name;
  value_ = value;
  call_->request();
  return true;
}
