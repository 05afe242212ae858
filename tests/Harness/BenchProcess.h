#pragma once

#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A program started in a process group of its own, so that whatever it starts dies with it.
class BenchProcess {
 public:
  // `outputFile` receives standard output and error; without one standard output stays
  // readable and standard error is dropped. Nothing is left in a pipe that no one reads, where
  // a talkative program would block once it is full.
  BenchProcess(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment, const QString& outputFile = {}) {
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessEnvironment(environment);
    if (outputFile.isEmpty()) {
      process_.setStandardErrorFile(QProcess::nullDevice());
    } else {
      process_.setProcessChannelMode(QProcess::MergedChannels);
      process_.setStandardOutputFile(outputFile);
    }
    process_.setChildProcessModifier([] { setsid(); });
    process_.start();
  }

  ~BenchProcess() { stop(); }
  BenchProcess(const BenchProcess&) = delete;
  BenchProcess& operator=(const BenchProcess&) = delete;

  bool waitForStarted() { return process_.waitForStarted(30000); }
  bool isRunning() const { return process_.state() != QProcess::NotRunning; }
  qint64 pid() const { return process_.processId(); }
  QProcess& process() { return process_; }
  // Its exit code once it has ended by itself; -1 while it runs or when a signal ended it.
  int exitCode() const {
    if (isRunning() || process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.exitCode();
  }

  bool stop() {
    if (process_.state() == QProcess::NotRunning) return true;
    const qint64 group = process_.processId();
    if (group > 0) ::kill(static_cast<pid_t>(-group), SIGTERM);
    const bool ended = process_.waitForFinished(5000);
    // What it started and that outlived it goes too: a child forked with the signals blocked
    // that the program reads through a descriptor (a compositor's half-started XWayland) never
    // sees the SIGTERM, and would hold its display number for good.
    if (group > 0) ::kill(static_cast<pid_t>(-group), SIGKILL);
    return ended || process_.waitForFinished(5000);
  }

 private:
  QProcess process_;
};

