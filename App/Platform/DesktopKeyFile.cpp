/*
 * Looks up one key by scanning the file line by line, tracking whether the current group is the
 * wanted one, and returns the first match.
 */
#include "Platform/DesktopKeyFile.h"

#include <QByteArray>
#include <QFile>

namespace DesktopKeyFile {

QString value(const QString& path, const QString& group, const QString& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray wantedGroup = '[' + group.toUtf8() + ']';
  const QByteArray wantedKey = key.toUtf8();
  bool inGroup = false;
  for (const QByteArray& raw : file.read(1024 * 1024).split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.startsWith('[')) {
      inGroup = line == wantedGroup;
      continue;
    }
    // The first "=" divides key from value, so a value may itself contain "=". A line starting
    // with "=" has no key and is skipped.
    const qsizetype equals = line.indexOf('=');
    if (inGroup && equals > 0 && line.left(equals).trimmed() == wantedKey) {
      return QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
  }
  return {};
}

}  // namespace DesktopKeyFile
