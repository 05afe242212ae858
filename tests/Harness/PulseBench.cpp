/*
 * Runs a pulseaudio server from a script written into a temporary folder, and reads and changes it
 * through the pactl program. environment() is the common base: pactl() uses it as it is, and
 * start() adds a private home and runtime folder for the server. The volume, mute and sink methods
 * all go through pactl(), so they need a server that answers. suspend() and resume() signal the
 * server's process, and isSuspended() reads the outcome from /proc.
 */
#include "Harness/PulseBench.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "Harness/BenchProcess.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"

namespace {
constexpr int kWait = 30000;
}

PulseBench::PulseBench() : folder_(std::make_unique<TempDir>()) {}

PulseBench::~PulseBench() { stop(); }

bool PulseBench::isInstalled() {
  return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
}

QByteArray PulseBench::server() const {
  // The same "native" file is named in the script of start() and removed in stop(); the three have
  // to agree.
  return "unix:" + QByteArray::fromStdString(folder_->file("native"));
}

QProcessEnvironment PulseBench::environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString base = QString::fromStdString(folder_->path());
  environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromLatin1(server()));
  environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), base + QStringLiteral("/run"));
  environment.insert(QStringLiteral("PULSE_STATE_PATH"), base + QStringLiteral("/state"));
  environment.insert(QStringLiteral("PULSE_COOKIE"), base + QStringLiteral("/cookie"));
  // The server would look for the machine's session bus and X display otherwise.
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  environment.remove(QStringLiteral("DISPLAY"));
  return environment;
}

bool PulseBench::start() {
  // Makes a second call harmless: the running server, with its sinks and volumes, is kept.
  if (isRunning()) return true;
  const QString base = QString::fromStdString(folder_->path());
  QDir().mkpath(base + QStringLiteral("/run"));
  QDir().mkpath(base + QStringLiteral("/state"));
  QDir().mkpath(base + QStringLiteral("/home"));
  const std::string script = folder_->write(
      "bench.pa",
      "load-module module-native-protocol-unix auth-anonymous=1 socket=" + folder_->file("native") +
          "\nload-module module-null-sink sink_name=bench\n"
          "set-default-sink bench\n");
  QProcessEnvironment environment = this->environment();
  environment.insert(QStringLiteral("HOME"), base + QStringLiteral("/home"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), base + QStringLiteral("/run"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/home/.config"));
  // -n leaves out the default script and -F loads the one written above. --daemonize=no keeps the
  // server as the process started here, so its pid can be signalled, and --exit-idle-time=-1 keeps
  // it alive while no client is connected.
  server_ = std::make_unique<BenchProcess>(
      QStringLiteral("pulseaudio"),
      QStringList{QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                  QStringLiteral("--log-target=stderr"), QStringLiteral("-F"),
                  QString::fromStdString(script)},
      environment, base + QStringLiteral("/server.log"));
  if (!server_->waitForStarted()) {
    error_ = QStringLiteral("pulseaudio did not start");
    return false;
  }
  // The wait ends when pactl gets an answer or when the server dies, so a failed start is noticed
  // early. It succeeds in both cases, which is why isRunning() is asked once more.
  if (!waitUntil([&] { return !server_->isRunning() || pactl({QStringLiteral("info")}); }, kWait) ||
      !server_->isRunning()) {
    QFile log(base + QStringLiteral("/server.log"));
    log.open(QIODevice::ReadOnly);
    error_ = QStringLiteral("pulseaudio does not answer: ") + QString::fromUtf8(log.readAll());
    return false;
  }
  return true;
}

// With no server there is nothing to end, and that counts as success. The destructor relies on
// this.
bool PulseBench::stop() {
  if (!server_) return true;
  // A stopped process would take SIGTERM only once it goes on.
  if (isSuspended()) ::kill(pid_t(server_->pid()), SIGCONT);
  const bool stopped = server_->stop();
  server_.reset();
  // A server that was killed can leave its socket file behind; removing it frees the path for the
  // next start().
  QFile::remove(QString::fromStdString(folder_->file("native")));
  return stopped;
}

bool PulseBench::isRunning() const { return server_ && server_->isRunning(); }

bool PulseBench::suspend() {
  if (!isRunning() || ::kill(pid_t(server_->pid()), SIGSTOP) != 0) return false;
  // kill() returning 0 only says that the signal was sent, so the state is polled until the
  // process has really stopped.
  return waitUntil([&] { return isSuspended(); }, kWait);
}

bool PulseBench::resume() {
  if (!isRunning() || ::kill(pid_t(server_->pid()), SIGCONT) != 0) return false;
  return waitUntil([&] { return !isSuspended(); }, kWait);
}

bool PulseBench::isSuspended() const {
  if (!isRunning()) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(server_->pid()));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  // "pid (name) state …": the name may hold spaces and parentheses, the state follows the last.
  const QByteArray line = stat.readAll();
  // In "123 (pulseaudio) T 1 …" the last parenthesis is at index 15, and the state is two further
  // on, at 17. "T" is a process stopped by a signal.
  const qsizetype end = line.lastIndexOf(')');
  return end >= 0 && line.mid(end + 2, 1) == "T";
}

// Returns true only for a normal end with exit code 0. `output` is filled even when pactl reports
// an error, but is left alone when it did not finish, so callers have to look at the result first.
bool PulseBench::pactl(const QStringList& arguments, QString* output) const {
  QProcess process;
  process.setProcessEnvironment(environment());
  process.start(QStringLiteral("pactl"), arguments);
  if (!process.waitForFinished(kWait)) {
    process.kill();
    process.waitForFinished();
    return false;
  }
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int PulseBench::volume(const QString& sink) const {
  QString output;
  if (!pactl({QStringLiteral("get-sink-volume"), sink}, &output)) return -1;
  // "Volume: front-left: 24576 /  38% / …,   front-right: 24576 /  38% / …"
  static const QRegularExpression channel(QStringLiteral(":\\s*(\\d+)\\s*/"));
  // Stays -1 when no channel matches. Channels of 24576 and 32768 give 32768.
  int loudest = -1;
  for (auto match = channel.globalMatch(output); match.hasNext();) {
    loudest = std::max(loudest, match.next().captured(1).toInt());
  }
  return loudest;
}

bool PulseBench::setVolume(int raw, const QString& sink) const {
  return pactl({QStringLiteral("set-sink-volume"), sink, QString::number(raw)});
}

int PulseBench::muted(const QString& sink) const {
  QString output;
  if (!pactl({QStringLiteral("get-sink-mute"), sink}, &output)) return -1;
  return output.contains(QStringLiteral("yes")) ? 1 : 0;
}

// The new sink does not become the default here; setDefaultSink() does that. It lasts as long as
// the server: after stop(), start() loads only "bench".
bool PulseBench::addSink(const QString& name, const QString& properties) const {
  QStringList arguments = {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                           QStringLiteral("sink_name=") + name};
  if (!properties.isEmpty()) {
    // The quotes keep several properties together as one module argument: "a=1 b=2" is sent as
    // sink_properties="a=1 b=2". Without them the space would end the value after a=1.
    arguments << QStringLiteral("sink_properties=\"%1\"").arg(properties);
  }
  return pactl(arguments);
}

bool PulseBench::setDefaultSink(const QString& name) const {
  return pactl({QStringLiteral("set-default-sink"), name});
}
