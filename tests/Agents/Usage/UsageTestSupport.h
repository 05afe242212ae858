/*
 * Lets GoogleTest print usage meters readably when a comparison fails, and gathers headers the
 * usage tests share.
 */
#pragma once

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <ostream>
#include <string>

#include "Harness/QStringPrinters.h"
#include "Agents/Usage/UsageMeter.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"

/* GoogleTest finds this by argument-dependent lookup. The reset and the text appear only when set. */
inline void PrintTo(const UsageMeter& meter, std::ostream* os) {
  *os << meter.id().toStdString() << " " << meter.percent << "% [" << meter.severity.toStdString()
      << "]";
  if (meter.resetsAt) *os << " resets " << meter.resetsAt->toString(Qt::ISODate).toStdString();
  if (meter.text) *os << " text " << meter.text->toStdString();
}

