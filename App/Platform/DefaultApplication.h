#pragma once

#include <QString>

// The desktop's default application for a kind of file, as the XDG MIME applications lists
// name it. Reads the lists afresh on every call. Any thread.
namespace DefaultApplication {

// The desktop entry ID ("org.gnome.Rhythmbox3.desktop") of the first installed application
// the lists give for `mimeType`: the [Default Applications] of each mimeapps.list in
// $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications and
// $XDG_DATA_DIRS/applications, in that order (a desktop's own "<desktop>-mimeapps.list" before
// the plain one in each folder); then the [Added Associations] of the same lists; then the
// applications that declare the type (mimeinfo.cache), in the order of the application
// folders. An entry marked hidden counts as not installed. Empty when no installed
// application takes the type.
QString forMimeType(const QString& mimeType);

}  // namespace DefaultApplication
