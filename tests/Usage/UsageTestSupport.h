#pragma once

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <ostream>
#include <string>

#include "Agents/QStringPrinters.h"
#include "Agents/UsageMeter.h"
#include "Support/TempDir.h"

inline void PrintTo(const UsageMeter& meter, std::ostream* os) {
  *os << meter.id().toStdString() << " " << meter.percent << "% [" << meter.severity.toStdString()
      << "]";
  if (meter.resetsAt) *os << " resets " << meter.resetsAt->toString(Qt::ISODate).toStdString();
  if (meter.text) *os << " text " << meter.text->toStdString();
}

// Writes an executable shell script `name` into `dir` and returns its path.
inline std::string writeProgram(const TempDir& dir, const std::string& name,
                                const std::string& body) {
  const std::string path = dir.write(name, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

// Runs the event loop until `done` holds or `ms` pass; returns whether it held.
template <typename Predicate>
bool waitUntil(Predicate done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}
