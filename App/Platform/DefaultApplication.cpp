/*
 * Finds the default application for a MIME type by searching the desktop's list files in order of
 * precedence. folders() turns environment variables into search folders, mimeappsLists() turns
 * those into file paths, and firstInstalled() walks the files until an entry passes isInstalled().
 * forMimeType() runs that search over up to three sources, each one only when the one before gave
 * nothing.
 */
#include "Platform/DefaultApplication.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#include "Platform/DesktopKeyFile.h"

namespace {

// An empty variable counts as unset. `homeDefault` is appended to the home folder, so it starts
// with a slash; `dirsDefault` is a whole colon-separated list. Empty parts are dropped: "/a::/b"
// gives /a and /b after the home folder.
QStringList folders(const char* homeVariable, const QString& homeDefault, const char* dirsVariable,
                    const QString& dirsDefault) {
  QString home = qEnvironmentVariable(homeVariable);
  if (home.isEmpty()) home = QDir::homePath() + homeDefault;
  QString dirs = qEnvironmentVariable(dirsVariable);
  if (dirs.isEmpty()) dirs = dirsDefault;
  return QStringList{home} + dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The mimeapps.list files in the order they take precedence.
QStringList mimeappsLists() {
  QStringList places = folders("XDG_CONFIG_HOME", QStringLiteral("/.config"), "XDG_CONFIG_DIRS",
                               QStringLiteral("/etc/xdg"));
  for (const QString& data :
       folders("XDG_DATA_HOME", QStringLiteral("/.local/share"), "XDG_DATA_DIRS",
               QStringLiteral("/usr/local/share:/usr/share"))) {
    places << data + QStringLiteral("/applications");
  }
  // "ubuntu:GNOME" gives "ubuntu" and "gnome", so each folder yields ubuntu-mimeapps.list,
  // gnome-mimeapps.list and mimeapps.list, in that order.
  const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                                   .toLower()
                                   .split(QLatin1Char(':'), Qt::SkipEmptyParts);
  QStringList lists;
  for (const QString& place : places) {
    for (const QString& desktop : desktops) {
      lists << place + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
    }
    lists << place + QStringLiteral("/mimeapps.list");
  }
  return lists;
}

// The entries a key file's `group` lists for `mimeType` ("a.desktop;b.desktop;"), in order.
QStringList entriesIn(const QString& path, const QString& group, const QString& mimeType) {
  QStringList entries;
  for (const QString& entry :
       DesktopKeyFile::value(path, group, mimeType).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (!entry.trimmed().isEmpty()) entries << entry.trimmed();
  }
  return entries;
}

// An entry marked hidden counts as deleted.
bool isInstalled(const QString& entry) {
  // The entry becomes a file name below the application folders, so one like "../x.desktop" must
  // not lead out of them.
  if (entry.contains(QLatin1Char('/')) || entry.startsWith(QLatin1Char('.'))) return false;
  // The first match in folder order decides: a user's copy marked hidden also hides the system's
  // entry of the same name.
  const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
  return !path.isEmpty() &&
         DesktopKeyFile::value(path, QStringLiteral("Desktop Entry"), QStringLiteral("Hidden")) !=
             QLatin1String("true");
}

QString firstInstalled(const QStringList& lists, const QString& group, const QString& type) {
  for (const QString& list : lists) {
    for (const QString& entry : entriesIn(list, group, type)) {
      if (isInstalled(entry)) return entry;
    }
  }
  return {};
}

}  // namespace

namespace DefaultApplication {

QString forMimeType(const QString& mimeType) {
  if (mimeType.isEmpty()) return {};
  const QStringList lists = mimeappsLists();
  QString entry = firstInstalled(lists, QStringLiteral("Default Applications"), mimeType);
  // The group outranks the folder: a default in the last list still wins over an association added
  // in the first.
  if (entry.isEmpty()) {
    entry = firstInstalled(lists, QStringLiteral("Added Associations"), mimeType);
  }
  if (entry.isEmpty()) {
    QStringList caches;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
      caches << folder + QStringLiteral("/mimeinfo.cache");
    }
    entry = firstInstalled(caches, QStringLiteral("MIME Cache"), mimeType);
  }
  return entry;
}

}  // namespace DefaultApplication
