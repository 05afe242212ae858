#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

class BenchProcess;
class TempDir;

// A PulseAudio server of the test's own: no configuration of the machine's, a native-protocol
// socket in a temporary folder, and one null sink ("bench") as the default output. Nothing
// reaches the machine's own sound server or buses. `pactl` talks to it; environment() points
// a program at it. Tests skip when PulseAudio is not installed (see PULSE_BENCH_OR_SKIP).
class PulseBench {
 public:
  PulseBench();
  ~PulseBench();
  PulseBench(const PulseBench&) = delete;
  PulseBench& operator=(const PulseBench&) = delete;

  static bool isInstalled();

  // Starts the server and waits until it answers; false with error() set when it did not.
  bool start();
  // Ends the server (SIGTERM to its group) and waits until it is gone.
  bool stop();
  bool isRunning() const;
  // Stops the server's process as a hung one would be (SIGSTOP): its socket still takes
  // connections, but nothing answers. Waits until it is stopped.
  bool suspend();
  // Lets a suspended server go on (SIGCONT).
  bool resume();
  // The server's process is stopped.
  bool isSuspended() const;
  QString error() const { return error_; }

  // "unix:<socket>", a Pulse server string.
  QByteArray server() const;
  // PULSE_SERVER and a private HOME and runtime folder for a program of the test.
  QProcessEnvironment environment() const;

  // Runs pactl against the server; false when it failed.
  bool pactl(const QStringList& arguments, QString* output = nullptr) const;
  // The loudest channel of `sink` in the server's units (65536 is 100 %); -1 when unreadable.
  int volume(const QString& sink = QStringLiteral("@DEFAULT_SINK@")) const;
  bool setVolume(int raw, const QString& sink = QStringLiteral("@DEFAULT_SINK@")) const;
  // 1 muted, 0 not, -1 when unreadable.
  int muted(const QString& sink = QStringLiteral("@DEFAULT_SINK@")) const;
  // Adds a null sink with `properties` ("device.bus=bluetooth api.bluez5.address=…").
  bool addSink(const QString& name, const QString& properties = {}) const;
  bool setDefaultSink(const QString& name) const;

 private:
  std::unique_ptr<TempDir> folder_;
  std::unique_ptr<BenchProcess> server_;
  QString error_;
};

#define PULSE_BENCH_OR_SKIP(bench)                                                 \
  do {                                                                             \
    if (!PulseBench::isInstalled()) GTEST_SKIP() << "PulseAudio is not installed"; \
    ASSERT_TRUE((bench).start()) << (bench).error().toStdString();                 \
  } while (false)
