#include "Platform/AppIcon.h"

#include <QStringList>

#include "Platform/Installation.h"

namespace AppIcon {

void addInstalledIconFolder() {
  useThemeFolder(Installation::iconFolder(Installation::ownExecutable()));
}

void useThemeFolder(const QString& folder) {
  if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
  if (folder.isEmpty()) return;
  QStringList paths = QIcon::themeSearchPaths();
  if (paths.contains(folder)) return;
  paths.append(folder);
  QIcon::setThemeSearchPaths(paths);
}

QIcon themed(const QIcon& fallback) {
  return QIcon::fromTheme(QString::fromLatin1(kThemeName), fallback);
}

QIcon icon() { return themed(builtIn()); }

QIcon builtIn() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/tamberlyn/icons/%1/tamberlyn.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace AppIcon
