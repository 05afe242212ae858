#pragma once

#include <QString>

// Shows a file in the desktop's file manager with the file selected: the file manager's
// org.freedesktop.FileManager1.ShowItems call on the session bus, and, when no file manager
// answers it, the file's folder opened with the desktop's default handler. Returns at once;
// nothing is reported on failure. Main thread.
namespace RevealFile {

void show(const QString& path);

}  // namespace RevealFile
