#pragma once

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class BenchProcess;
class TempDir;

// A D-Bus message bus of the test's own (dbus-daemon with the session configuration on a
// socket in a temporary folder), standing in for the session bus or the system bus, and
// python3-dbusmock services on it. Everything it starts is ended when it goes away; nothing
// reaches the machine's own buses.
//
//   PrivateBus system;
//   system.startMock("upower", "org.freedesktop.UPower");
//   service = std::make_unique<BatteryService>(system.connection("battery"));
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  static bool isInstalled();  // dbus-daemon is there
  static bool isMockInstalled();  // python3-dbusmock is there

  bool isRunning() const;
  QString error() const { return error_; }
  // "unix:path=…", for DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS.
  QString address() const { return address_; }
  // A named connection of this process to the bus (one name per connection).
  QDBusConnection connection(const QString& name) const;

  // Starts a python3-dbusmock template ("upower", "bluez5", "logind",
  // "power_profiles_daemon", …) with its JSON parameters, and waits until `busName` is
  // owned. The template talks to this bus whether it is a system or a session template.
  bool startMock(const QString& templateName, const QString& busName,
                 const QString& parameters = {});
  // Starts a plain mock named `busName` with one object at `path` of `interface`; the test
  // adds methods and properties through org.freedesktop.DBus.Mock.
  bool startPlainMock(const QString& busName, const QString& path, const QString& interface,
                      bool systemBus = false);
  // Starts any program with this bus as both its session and system bus.
  bool startProgram(const QString& program, const QStringList& arguments,
                    const QString& busName = {});

  // Ends every program started on the bus (mocks included), as a crash or an update ends a
  // service; the bus goes on, and programs can be started again.
  void stopPrograms();

  // Sends `signalNumber` to the bus daemon itself: SIGKILL ends the bus as a crash does (its
  // address then refuses connections); SIGSTOP holds it, taking connections and answering
  // none, until SIGCONT. False when the daemon does not run.
  bool signalDaemon(int signalNumber);

  // This process's environment with both bus addresses pointing here.
  QProcessEnvironment environment() const;
  // Waits until `busName` has an owner on the bus. A starved two-core machine has been seen to
  // take over 30 s to bring evolution-data-server's services up.
  bool waitForName(const QString& busName, int timeoutMs = 90000) const;

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<BenchProcess> daemon_;
  std::vector<std::unique_ptr<BenchProcess>> programs_;
  QString address_;
  QString error_;
  QString connectionPrefix_;
};

#define PRIVATE_BUS_OR_SKIP(bus)                                                  \
  do {                                                                            \
    if (!PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed"; \
    if (!(bus).isRunning()) FAIL() << (bus).error().toStdString();                \
  } while (0)
