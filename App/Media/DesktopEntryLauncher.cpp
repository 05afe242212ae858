#include "Media/DesktopEntryLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace DesktopEntryLauncher {

QString find(const QString& entry) {
  if (entry.isEmpty() || entry.contains(u'/') || entry.startsWith(u'.')) return {};
  const QString name =
      entry.endsWith(QLatin1String(".desktop")) ? entry : entry + QStringLiteral(".desktop");
  return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
}

bool launch(const QString& entry) {
  const QString path = find(entry);
  if (path.isEmpty()) return false;
  QSettings file(path, QSettings::IniFormat);
  file.beginGroup(QStringLiteral("Desktop Entry"));
  if (file.value(QStringLiteral("Hidden")).toString() == QLatin1String("true")) return false;
  // QSettings splits an unquoted value at commas; join the parts back.
  const QVariant exec = file.value(QStringLiteral("Exec"));
  const QString line = exec.typeId() == QMetaType::QStringList
                           ? exec.toStringList().join(QStringLiteral(","))
                           : exec.toString();
  QStringList arguments = QProcess::splitCommand(line);
  // Field codes (%f, %U, %i, …) stand for files and icons the launch does not pass.
  arguments.erase(std::remove_if(arguments.begin(), arguments.end(),
                                 [](const QString& argument) {
                                   return argument.size() == 2 && argument.startsWith(u'%');
                                 }),
                  arguments.end());
  if (arguments.isEmpty()) return false;
  const QString program = arguments.takeFirst();
  return QProcess::startDetached(program, arguments);
}

}  // namespace DesktopEntryLauncher
