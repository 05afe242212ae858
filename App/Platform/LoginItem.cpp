#include "Platform/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString configHome() {
  // The XDG base-directory rules ignore a relative value.
  const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) return configured;
  return QDir::homePath() + QStringLiteral("/.config");
}

// Exec takes a quoted argument: inside the quotes ", `, $ and \ are escaped with a
// backslash; the value as a whole is a desktop-entry string, whose own escaping doubles
// every backslash again; and % introduces field codes, so it is doubled too.
QString execValue(const QString& path) {
  QString quoted;
  for (QChar c : path) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  quoted = u'"' + quoted + u'"';
  quoted.replace(u'\\', QStringLiteral("\\\\"));
  quoted.replace(u'%', QStringLiteral("%%"));
  return quoted;
}

}  // namespace

std::shared_ptr<LoginItem> LoginItem::system() {
  static const std::shared_ptr<LoginItem> item = std::make_shared<AutostartLoginItem>();
  return item;
}

QString AutostartLoginItem::entryPath() {
  return configHome() + QStringLiteral("/autostart/tamberlyn.desktop");
}

std::optional<QString> AutostartLoginItem::entryText(const QString& executablePath) {
  for (QChar c : executablePath) {
    if (c.category() == QChar::Other_Control) return std::nullopt;
  }
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Tamberlyn\n"
             "Exec=%1\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(execValue(executablePath));
}

bool AutostartLoginItem::isEnabled() const {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Desktops switch an entry off without deleting it.
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

std::optional<QString> AutostartLoginItem::setEnabled(bool enabled) {
  const QString path = entryPath();
  if (!enabled) {
    QFile file(path);
    if (!file.exists() || file.remove()) return std::nullopt;
    return file.errorString();
  }
  const QString executable = QCoreApplication::applicationFilePath();
  if (executable.isEmpty()) return QStringLiteral("The application's own path is unknown.");
  const std::optional<QString> text = entryText(executable);
  if (!text)
    return QStringLiteral("The application's path cannot be written into a desktop entry.");
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return QStringLiteral("Could not create the folder ") + folder;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text->toUtf8()) < 0 || !file.commit()) {
    return file.errorString();
  }
  return std::nullopt;
}
