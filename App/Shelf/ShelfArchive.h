#pragma once

#include <QString>
#include <QStringList>

class QFile;

// ZIP archives of shelf files through libarchive. Blocking; any thread.
namespace ShelfArchive {

// Writes a ZIP archive of `paths` into `file` (open for writing). Each path goes in under its
// own name, inside the folder `topFolder` when that is not empty; a second path with a name
// already used is left out. Folders go in with everything below them. Entries are read from
// the sources as they are: a symbolic link is stored as a link and never followed; a file holds
// what reading it to its end gave, also when it grew since it was looked at. False when the
// archive could not be written, a file failed partway through reading, or no path could be
// read.
bool writeZip(QFile& file, const QStringList& paths, const QString& topFolder);

}  // namespace ShelfArchive
