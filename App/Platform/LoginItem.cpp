#include "Platform/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "Platform/Installation.h"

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

// A desktop-entry string: backslashes doubled (the caller refuses control characters).
QString stringValue(const QString& text) {
  QString escaped = text;
  return escaped.replace(u'\\', QStringLiteral("\\\\"));
}

// The value of a desktop-entry string with its escapes (\s, \n, \t, \r, \\) undone.
QString unescapedValue(QStringView value) {
  QString result;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] != u'\\' || i + 1 == value.size()) {
      result += value[i];
      continue;
    }
    const QChar next = value[++i];
    if (next == u's') result += u' ';
    else if (next == u'n') result += u'\n';
    else if (next == u't') result += u'\t';
    else if (next == u'r') result += u'\r';
    else result += next;
  }
  return result;
}

// The first argument of an Exec value: a quoted one with its backslash escapes undone, or the
// text up to the first space; "%%" stands for "%".
QString firstArgument(const QString& exec) {
  QString argument;
  if (exec.startsWith(u'"')) {
    for (qsizetype i = 1; i < exec.size() && exec[i] != u'"'; ++i) {
      if (exec[i] == u'\\' && i + 1 < exec.size()) ++i;
      argument += exec[i];
    }
  } else {
    argument = exec.section(u' ', 0, 0);
  }
  return argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QString readEntry(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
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
             "TryExec=%2\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(execValue(executablePath), stringValue(executablePath));
}

QString AutostartLoginItem::entryProgram(const QString& entryText) {
  for (QStringView line : QStringView(entryText).split(u'\n')) {
    if (line.startsWith(u"Exec=")) return firstArgument(unescapedValue(line.mid(5).trimmed()));
  }
  return {};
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
  const QString own = QCoreApplication::applicationFilePath();
  if (own.isEmpty()) return QStringLiteral("The application's own path is unknown.");
  const QString current = entryProgram(readEntry(path));
  const QString executable = Installation::shouldReplace(current, own) ? own : current;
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

void AutostartLoginItem::followRunningProgram() {
  if (!isEnabled()) return;
  const QString own = QCoreApplication::applicationFilePath();
  if (own.isEmpty()) return;
  const QString text = readEntry(entryPath());
  const QString current = entryProgram(text);
  const QString program = Installation::shouldReplace(current, own) ? own : current;
  // An entry of an older version (without TryExec, say) is written anew for the same program.
  if (entryText(program) == text) return;
  setEnabled(true);
}
