#pragma once

#include <QIcon>

// The application's icon: "tamberlyn" from the desktop's icon theme, where an installed copy
// puts it (hicolor), or the copy built into the program when the theme has none (a run from
// the build folder); and other applications' icons. Main thread, after the application object
// exists.
namespace AppIcon {

inline constexpr char kThemeName[] = "tamberlyn";

// An installed copy also looks in its own prefix's icon folder, which need not be one the
// desktop searches (a prefix outside XDG_DATA_DIRS).
void addInstalledIconFolder();
// Adds `folder` (when not empty) to the theme search paths; without a desktop theme named,
// names hicolor, the theme every other one falls back to, so that themed icons are found.
void useThemeFolder(const QString& folder);
// The theme's icon, else `fallback`.
QIcon themed(const QIcon& fallback);
// The theme's icon, else builtIn(): the windows' icon.
QIcon icon();
// The icon built into the program.
QIcon builtIn();

// The icon that an installed application's desktop entry ("org.gnome.Rhythmbox3.desktop")
// names: an icon of the theme, an image in a pixmaps folder, or an image file by its path.
// A null icon when the entry is not installed or is hidden, or its icon is found nowhere.
// Looked up afresh on every call.
QIcon forDesktopEntry(const QString& entry);

}  // namespace AppIcon
