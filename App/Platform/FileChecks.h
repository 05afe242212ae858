#pragma once

#include <QFileInfo>
#include <QString>

// A path that names a regular file this process may run. Programs named by an agent's
// context or a login shell are run only when this holds.
inline bool isExecutableFile(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}
