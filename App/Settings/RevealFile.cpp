/*
 * Asks the file manager over D-Bus without waiting for its reply; the parent folder is worked out
 * first because both fallbacks open it.
 */
#include "Settings/RevealFile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

#include "Platform/UrlOpener.h"

namespace RevealFile {

void show(const QString& path) {
  if (path.isEmpty()) return;
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    UrlOpener::shared().open(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of URIs, so the path goes as a file URL.
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // The watcher has no parent, so its handler must delete it. A reply later than 5000 ms counts as
  // an error too.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [folder](QDBusPendingCallWatcher* finished) {
                     if (finished->isError()) UrlOpener::shared().open(folder);
                     finished->deleteLater();
                   });
}

}  // namespace RevealFile
