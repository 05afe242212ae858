/*
 * Tells installed copies from others by the file system alone: a prefix is derived from the
 * program's path and the launcher entry looked up below it.
 */
#include "Platform/Installation.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Works on the text of the path: /usr/bin/x becomes /usr/bin/.. and then /usr, without resolving
// symlinks.
QString prefixOf(const QString& programPath) {
  return QDir::cleanPath(QFileInfo(programPath).absolutePath() + QStringLiteral("/.."));
}

}  // namespace

namespace Installation {

bool isInstalled(const QString& programPath) {
  if (programPath.isEmpty()) return false;
  return QFileInfo(prefixOf(programPath) + QStringLiteral("/share/applications/tamberlyn.desktop"))
      .isFile();
}

QString ownExecutable() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  // readlink adds no terminator, so the length bounds the bytes.
  QString self = QFile::decodeName(QByteArray(buffer, length));
  // The running file was replaced (a reinstall while it runs): its path is still the one.
  if (self.endsWith(QLatin1String(" (deleted)"))) self.chop(10);
  return self;
}

QString iconFolder(const QString& programPath) {
  if (!isInstalled(programPath)) return {};
  return prefixOf(programPath) + QStringLiteral("/share/icons");
}

bool shouldReplace(const QString& current, const QString& candidate) {
  if (current.isEmpty() || !QFileInfo(current).isFile()) return true;
  // An installed current with a build-folder candidate gives false; two build-folder copies give
  // true.
  return isInstalled(candidate) || !isInstalled(current);
}

}  // namespace Installation
