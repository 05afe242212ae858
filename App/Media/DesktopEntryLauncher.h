#pragma once

#include <QString>

// Starting a desktop application from its desktop entry ("spotify" for spotify.desktop), as the
// XDG application folders list it ($XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS).
namespace DesktopEntryLauncher {

// The path of the entry's .desktop file, or an empty text when none is installed. An entry
// name with a path separator or starting with a dot finds nothing.
QString find(const QString& entry);

// Runs the entry's Exec line (quoted as desktop entries quote it, field codes dropped) as a
// detached process; false when the entry is missing, hidden or has no command, or the process
// did not start.
bool launch(const QString& entry);

}  // namespace DesktopEntryLauncher
