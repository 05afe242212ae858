/*
 * Finds icons through Qt's theme lookup, with built-in images behind the application's own icon
 * and a pixmaps search behind those of other applications. The theme folder has to be added before
 * an icon that lies only there can be found.
 */
#include "Platform/AppIcon.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "Platform/DesktopKeyFile.h"
#include "Platform/Installation.h"

namespace {

const QString kGroup = QStringLiteral("Desktop Entry");

// An icon by name from the folders of stand-alone images that predate icon themes.
QIcon fromPixmapsFolders(const QString& name) {
  for (const char* suffix : {".png", ".svg", ".xpm"}) {
    const QString path =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                               QStringLiteral("pixmaps/") + name + QLatin1String(suffix));
    if (!path.isEmpty()) return QIcon(path);
  }
  return {};
}

}  // namespace

namespace AppIcon {

void addInstalledIconFolder() {
  useThemeFolder(Installation::iconFolder(Installation::ownExecutable()));
}

void useThemeFolder(const QString& folder) {
  // Comes before the empty-folder check, so the theme gets a name even when there is no folder to
  // add.
  if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
  if (folder.isEmpty()) return;
  QStringList paths = QIcon::themeSearchPaths();
  // Repeated calls add nothing, and appending leaves the existing paths ahead of this one.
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

QIcon forDesktopEntry(const QString& entry) {
  // The entry must be a plain file name: "../x.desktop" is turned away before it is joined to a
  // folder.
  if (entry.isEmpty() || entry.contains(QLatin1Char('/')) || entry.startsWith(QLatin1Char('.'))) {
    return {};
  }
  // The first match wins, so a hidden entry in the user's folder also hides the system's entry of
  // that name.
  const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
  if (path.isEmpty() ||
      DesktopKeyFile::value(path, kGroup, QStringLiteral("Hidden")) == QLatin1String("true")) {
    return {};
  }
  const QString name = DesktopKeyFile::value(path, kGroup, QStringLiteral("Icon"));
  if (name.isEmpty()) return {};
  // An absolute path is final: when no file is there, neither the theme nor the pixmaps folders
  // are tried.
  if (QFileInfo(name).isAbsolute()) return QFileInfo(name).isFile() ? QIcon(name) : QIcon();
  const QIcon themed = QIcon::fromTheme(name);
  if (!themed.isNull()) return themed;
  return fromPixmapsFolders(name);
}

}  // namespace AppIcon
