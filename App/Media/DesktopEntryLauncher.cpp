#include "Media/DesktopEntryLauncher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "Platform/DesktopKeyFile.h"

namespace {

// The key file's own escapes in a string value: \s, \n, \t, \r and \\.
QString unescaped(const QString& value) {
  QString result;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c != u'\\' || i + 1 == value.size()) {
      result += c;
      continue;
    }
    const QChar next = value[++i];
    if (next == u's')
      result += u' ';
    else if (next == u'n')
      result += u'\n';
    else if (next == u't')
      result += u'\t';
    else if (next == u'r')
      result += u'\r';
    else if (next == u'\\')
      result += u'\\';
    else
      result += QStringView(value).mid(i - 1, 2);
  }
  return result;
}

// An argument with its field codes (%f, %U, %i, …) dropped, as the launch passes no files,
// and "%%" made a percent sign.
QString withoutFieldCodes(const QString& argument) {
  QString result;
  for (qsizetype i = 0; i < argument.size(); ++i) {
    if (argument[i] != u'%' || i + 1 == argument.size()) {
      result += argument[i];
      continue;
    }
    if (argument[++i] == u'%') result += u'%';
  }
  return result;
}

// The Exec line split into arguments: blanks separate them, and inside double quotes \", \`,
// \$ and \\ stand for the character itself.
QStringList arguments(const QString& exec) {
  QStringList result;
  QString current;
  bool started = false;
  bool quoted = false;
  bool hadFieldCode = false;
  const auto finish = [&] {
    if (!started) return;
    const QString argument = hadFieldCode ? withoutFieldCodes(current) : current;
    // An argument that was only field codes goes away with them.
    if (!argument.isEmpty() || !hadFieldCode) result << argument;
    current.clear();
    started = hadFieldCode = false;
  };
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == u'"') {
        quoted = false;
      } else if (c == u'\\' && i + 1 < exec.size() &&
                 QStringLiteral("\"`$\\").contains(exec[i + 1])) {
        current += exec[++i];
      } else {
        current += c;
      }
    } else if (c == u' ' || c == u'\t') {
      finish();
    } else if (c == u'"') {
      quoted = started = true;
    } else {
      if (c == u'%') hadFieldCode = true;
      current += c;
      started = true;
    }
  }
  finish();
  return result;
}

}  // namespace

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
  const QString group = QStringLiteral("Desktop Entry");
  if (DesktopKeyFile::value(path, group, QStringLiteral("Hidden")) == QLatin1String("true"))
    return false;
  QStringList command =
      arguments(unescaped(DesktopKeyFile::value(path, group, QStringLiteral("Exec"))));
  if (command.isEmpty()) return false;
  const QString program = command.takeFirst();
  return QProcess::startDetached(program, command);
}

}  // namespace DesktopEntryLauncher
