/*
 * Answers whether an application is installed by looking for its desktop file in the XDG folders,
 * and hands out either the installed override or the desktop's registry.
 */
#include "Platform/AppRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>

namespace {

std::atomic<AppRegistry*> overrideRegistry{nullptr};

// The user's folder comes first. With both variables unset or empty the list is
// ~/.local/share/applications/, /usr/local/share/applications/ and /usr/share/applications/.
QStringList applicationFolders() {
  QStringList folders;
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  folders << dataHome;
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  // Empty parts are skipped, so "/a::/b" gives two folders; an empty one would turn into
  // "/applications/" at the root.
  for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) folders << dir;
  for (QString& folder : folders) folder += QStringLiteral("/applications/");
  return folders;
}

}  // namespace

AppRegistry& AppRegistry::shared() {
  static XdgAppRegistry desktop;
  if (AppRegistry* registry = overrideRegistry.load()) return *registry;
  return desktop;
}

void AppRegistry::setShared(AppRegistry* registry) { overrideRegistry.store(registry); }

bool XdgAppRegistry::isInstalled(const QString& bundleIdentifier) const {
  // An identifier is a file name here; anything that could leave the folder is no identifier.
  if (bundleIdentifier.isEmpty() || bundleIdentifier.contains(QLatin1Char('/')) ||
      bundleIdentifier.startsWith(QLatin1Char('.'))) {
    return false;
  }
  for (const QString& folder : applicationFolders()) {
    // A directory of that name does not count as an entry.
    if (QFileInfo(folder + bundleIdentifier + QStringLiteral(".desktop")).isFile()) return true;
  }
  return false;
}
