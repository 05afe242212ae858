/*
 * Runs a dbus-daemon on a socket in a temporary folder, and the programs a test wants on it. The
 * constructor does the whole start of the daemon: it writes the configuration, launches the
 * process and reads back the address it prints; when that fails, error_ is set and isRunning()
 * stays false. startMock() and startPlainMock() only put arguments together, and startProgram()
 * launches, logs and waits for the bus name.
 */
#include "Harness/PrivateBus.h"

#include <signal.h>

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include "Harness/BenchProcess.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"

namespace {

constexpr int kDaemonStartMs = 30000;
// python3-dbusmock lives in Debian's own Python, whatever `python3` is first on PATH.
const char* const kSystemPython = "/usr/bin/python3";

}  // namespace

PrivateBus::PrivateBus()
    : dir_(std::make_unique<TempDir>()),
      connectionPrefix_(QUuid::createUuid().toString(QUuid::Id128)) {
  if (!isInstalled()) {
    error_ = QStringLiteral("dbus-daemon is not installed");
    return;
  }
  const QString socket = QString::fromStdString(dir_->file("bus"));
  // The session configuration without its service folders: nothing the machine has installed
  // (the calendar store, portals) is started on demand; a test starts every service it wants.
  const std::string config = dir_->write(
      "bus.conf",
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig>\n"
      "  <type>session</type>\n"
      "  <listen>unix:path=" + socket.toStdString() + "</listen>\n"
      "  <auth>EXTERNAL</auth>\n"
      "  <policy context=\"default\">\n"
      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
      "    <allow eavesdrop=\"true\"/>\n"
      "    <allow own=\"*\"/>\n"
      "  </policy>\n"
      "</busconfig>\n");
  // With --nofork the daemon stays the process started here, so its pid is the one signalDaemon()
  // needs. --print-address=1 writes the address to standard output, which the loop below reads.
  daemon_ = std::make_unique<BenchProcess>(
      QStringLiteral("dbus-daemon"),
      QStringList{"--config-file=" + QString::fromStdString(config), "--nofork",
                  "--print-address=1"},
      QProcessEnvironment::systemEnvironment());
  if (!daemon_->waitForStarted()) {
    error_ = QStringLiteral("dbus-daemon did not start");
    return;
  }
  QProcess& process = daemon_->process();
  QElapsedTimer timer;
  timer.start();
  QByteArray line;
  // The address may come in pieces, so output is gathered until a newline. The loop also ends when
  // the daemon does, rather than sitting out the full time.
  while (!line.contains('\n') && timer.elapsed() < kDaemonStartMs && daemon_->isRunning()) {
    process.waitForReadyRead(100);
    line += process.readAll();
  }
  address_ = QString::fromUtf8(line.left(line.indexOf('\n'))).trimmed();
  if (address_.isEmpty()) error_ = QStringLiteral("dbus-daemon printed no address");
}

PrivateBus::~PrivateBus() {
  // Programs end first, while the bus they are connected to is still there.
  programs_.clear();
  // A held daemon would not see the end asked of it.
  signalDaemon(SIGCONT);
  daemon_.reset();
}

bool PrivateBus::isInstalled() {
  return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

bool PrivateBus::isMockInstalled() {
  // The import itself is the test: a missing module gives a non-zero exit code, and a missing
  // interpreter a negative result, so both count as not installed.
  return QProcess::execute(QString::fromLatin1(kSystemPython),
                           {"-c", "import dbusmock"}) == 0;
}

bool PrivateBus::signalDaemon(int signalNumber) {
  // A pid of 0 or below must not reach kill(), which would take it as a process group or as every
  // process it may signal.
  if (!daemon_ || !daemon_->isRunning() || daemon_->pid() <= 0) return false;
  return ::kill(pid_t(daemon_->pid()), signalNumber) == 0;
}

bool PrivateBus::isRunning() const {
  // A daemon that runs but printed no address does not count, since nothing could connect to it.
  return daemon_ && daemon_->isRunning() && !address_.isEmpty();
}

QDBusConnection PrivateBus::connection(const QString& name) const {
  // Qt keeps connections by name for the whole process and hands back an existing one for a known
  // name. The random prefix keeps "watch" on one PrivateBus apart from "watch" on another.
  return QDBusConnection::connectToBus(address_, connectionPrefix_ + name);
}

QProcessEnvironment PrivateBus::environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
  environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
  return environment;
}

bool PrivateBus::waitForName(const QString& busName, int timeoutMs) const {
  QDBusConnection bus = connection(QStringLiteral("watch"));
  if (!bus.isConnected()) return false;
  // A failed query reads as false, so it counts as "no owner yet" and is tried again until the
  // time is up.
  return waitUntil(
      [&] { return bus.interface()->isServiceRegistered(busName).value(); }, timeoutMs);
}

// Without a bus name, success means only that the process started. A program that fails to take
// its name stays in programs_ and is ended with the others.
bool PrivateBus::startProgram(const QString& program, const QStringList& arguments,
                              const QString& busName) {
  if (!isRunning()) return false;
  // Logs are numbered by the programs now held: program-0.log, program-1.log. After stopPrograms()
  // the numbers begin at 0 again.
  const QString log =
      QString::fromStdString(dir_->file("program-" + std::to_string(programs_.size()) + ".log"));
  programs_.push_back(std::make_unique<BenchProcess>(program, arguments, environment(), log));
  if (!programs_.back()->waitForStarted()) {
    error_ = program + QStringLiteral(" did not start");
    return false;
  }
  if (busName.isEmpty()) return true;
  if (waitForName(busName)) return true;
  // What the program said, and whether it is still there, tell a slow start from a failed one.
  BenchProcess& started = *programs_.back();
  QFile output(log);
  // Only the last 2000 bytes are kept, where the reason for a failure most likely stands.
  const QByteArray said = output.open(QIODevice::ReadOnly) ? output.readAll().right(2000) : "";
  error_ = program + QStringLiteral(" did not take ") + busName +
           (started.isRunning() ? QStringLiteral(" (still running)")
                                : QStringLiteral(" (ended with %1)").arg(started.exitCode())) +
           QStringLiteral("; its output: ") + QString::fromLocal8Bit(said);
  return false;
}

void PrivateBus::stopPrograms() {
  for (auto& program : programs_) program->stop();
  programs_.clear();
}

bool PrivateBus::startMock(const QString& templateName, const QString& busName,
                           const QString& parameters) {
  QStringList arguments{"-m", "dbusmock", "--template", templateName};
  if (!parameters.isEmpty()) arguments << "--parameters" << parameters;
  return startProgram(QString::fromLatin1(kSystemPython), arguments, busName);
}

bool PrivateBus::startPlainMock(const QString& busName, const QString& path,
                                const QString& interface, bool systemBus) {
  QStringList arguments{"-m", "dbusmock"};
  // The option only chooses which of the two address variables the mock follows; environment()
  // points both at this bus.
  if (systemBus) arguments << "--system";
  arguments << busName << path << interface;
  return startProgram(QString::fromLatin1(kSystemPython), arguments, busName);
}
