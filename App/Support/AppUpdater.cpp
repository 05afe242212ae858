/*
 * Keeps the last reported update version for readers and signals its changes.
 */
#include "Support/AppUpdater.h"

#include <QCoreApplication>

AppUpdater::AppUpdater(QObject* parent) : QObject(parent) {}

QString AppUpdater::currentVersion() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? QString(QChar(0x2013)) : version;
}

void AppUpdater::setAvailableVersion(const QString& version) {
  if (availableVersion_ == version) return;
  // Stored before the signal, so directly connected slots already read the new value.
  availableVersion_ = version;
  Q_EMIT availableVersionChanged();
}
