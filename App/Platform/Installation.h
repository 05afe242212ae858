#pragma once

#include <QString>

// Whether a program of the application is an installed copy (`make install`, or a package)
// or one in a build folder. An installed program's folder has the launcher entry beside it,
// <prefix>/bin/../share/applications/tamberlyn.desktop; a build folder never has one. An
// installed copy owns the bridge link and the login item: a build-folder copy started later
// leaves them to it while its programs are there.
namespace Installation {

// True when `programPath` (the application or the bridge) lies in an installed prefix.
bool isInstalled(const QString& programPath);
// This process's own executable, read from /proc/self/exe.
QString ownExecutable();
// The prefix's hicolor icon folder, <prefix>/share/icons, of an installed `programPath`;
// empty for a build-folder copy.
QString iconFolder(const QString& programPath);
// Whether a link or entry now pointing at `current` should be moved to `candidate`: always
// when `current` is missing (a deleted build folder or an uninstalled copy) or `candidate` is
// installed, and otherwise only when `current` is not an installed program either.
bool shouldReplace(const QString& current, const QString& candidate);

}  // namespace Installation
