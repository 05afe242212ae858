#include "Agents/Jumper/EditorFolder.h"

#include <QProcess>
#include <QStandardPaths>

namespace TerminalJumper {

namespace {

// The command-line program each editor installs.
QString programName(const QString& bundleID) {
  if (bundleID == QLatin1String("com.todesktop.230313mzl4w4u92")) return QStringLiteral("cursor");
  if (bundleID == QLatin1String("com.exafunction.windsurf")) return QStringLiteral("windsurf");
  return {};
}

}  // namespace

bool openFolder(const QString& folder, const QString& bundleID) {
  const QString name = programName(bundleID);
  if (name.isEmpty()) return false;
  const QString program = QStandardPaths::findExecutable(name);
  if (program.isEmpty()) return false;
  // A folder is always handed over as a path, never as something the editor could read as
  // one of its options.
  QString path = folder;
  if (!path.startsWith(QLatin1Char('/'))) path.prepend(QStringLiteral("./"));
  QProcess::startDetached(program, {path});
  return true;
}

}  // namespace TerminalJumper
