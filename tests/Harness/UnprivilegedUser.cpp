/*
 * Looks up a fixed system account and, if it is missing, runs useradd and looks again; that second
 * lookup decides the result.
 */
#include "Harness/UnprivilegedUser.h"

#include <QProcess>
#include <QStringList>

const passwd* unprivilegedUser() {
  static constexpr char kName[] = "tamberlyn-bench";
  if (const passwd* user = getpwnam(kName)) return user;
  QProcess::execute(QStringLiteral("useradd"),
                    {"--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                     "/usr/sbin/nologin", kName});
  return getpwnam(kName);
}
