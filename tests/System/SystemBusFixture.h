#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantList>
#include <string>

#include "Harness/PrivateBus.h"
#include "Harness/TempDir.h"

// Calls on the python3-dbusmock peers the system tests run, and the temporary sysfs trees
// that stand in for the kernel's.
namespace SystemBus {

inline const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// A blocking call; the reply (an error message when it failed).
inline QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path,
                         const QString& interface, const QString& method,
                         const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  return QDBusConnection(bus).call(message, QDBus::Block, 20000);
}

inline ::testing::AssertionResult ok(const QDBusMessage& reply) {
  if (reply.type() == QDBusMessage::ReplyMessage) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << reply.errorName().toStdString() << ": " << reply.errorMessage().toStdString();
}

// Adds a method whose body is Python run by the mock (`args`, `self`, `ret`).
inline QDBusMessage addMethod(const QDBusConnection& bus, const QString& service,
                              const QString& path, const QString& interface, const QString& name,
                              const QString& in, const QString& out, const QString& code) {
  return call(bus, service, path, kMock, QStringLiteral("AddMethod"),
              {interface, name, in, out, code});
}

// Sets properties of a mocked object and sends PropertiesChanged.
inline QDBusMessage updateProperties(const QDBusConnection& bus, const QString& service,
                                     const QString& path, const QString& interface,
                                     const QVariantMap& properties) {
  return call(bus, service, path, kMock, QStringLiteral("UpdateProperties"),
              {interface, properties});
}

// The process that owns `service` on the bus; 0 when there is none.
inline pid_t ownerPid(const QDBusConnection& bus, const QString& service) {
  const QDBusMessage reply =
      call(bus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
           {service});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
  return pid_t(reply.arguments().constFirst().toUInt());
}

// A service of the test's bus stopped (SIGSTOP) as a hung one would be: its name stays owned
// and calls on it wait. It goes on at resume(), or at the latest when this goes away.
class HungService {
 public:
  HungService(const QDBusConnection& bus, const QString& service) : pid_(ownerPid(bus, service)) {}
  ~HungService() { resume(); }
  HungService(const HungService&) = delete;
  HungService& operator=(const HungService&) = delete;

  bool hang() {
    stopped_ = pid_ > 0 && ::kill(pid_, SIGSTOP) == 0;
    return stopped_;
  }
  bool resume() {
    if (!stopped_) return false;
    stopped_ = false;
    return ::kill(pid_, SIGCONT) == 0;
  }

 private:
  pid_t pid_;
  bool stopped_ = false;
};

// A backlight device folder as the kernel makes it.
inline void writeBacklight(const TempDir& root, const std::string& name, const std::string& type,
                           int brightness, int max) {
  root.write(name + "/type", type + "\n");
  root.write(name + "/max_brightness", std::to_string(max) + "\n");
  root.write(name + "/brightness", std::to_string(brightness) + "\n");
}

// logind with the caller's session ("auto"), whose SetBrightness writes the value into the
// backlight folder under `sysfsRoot` as the real service does.
inline ::testing::AssertionResult startLogind(PrivateBus& bus, const std::string& sysfsRoot) {
  if (!bus.startMock("logind", "org.freedesktop.login1")) {
    return ::testing::AssertionFailure() << bus.error().toStdString();
  }
  const QDBusConnection connection = bus.connection(QStringLiteral("logind-setup"));
  auto reply = call(connection, "org.freedesktop.login1", "/org/freedesktop/login1", kMock,
                    "AddSession", {"auto", "seat0", uint(1000), "user", true});
  if (!ok(reply)) return ok(reply);
  return ok(addMethod(
      connection, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
      "org.freedesktop.login1.Session", "SetBrightness", "ssu", "",
      QString::fromStdString("open('" + sysfsRoot +
                             "/' + args[1] + '/brightness', 'w').write(str(args[2]) + '\\n')")));
}

}  // namespace SystemBus

#define MOCK_OR_SKIP(bus)                                                                    \
  do {                                                                                       \
    PRIVATE_BUS_OR_SKIP(bus);                                                                \
    if (!PrivateBus::isMockInstalled()) GTEST_SKIP() << "python3-dbusmock is not installed"; \
  } while (0)
