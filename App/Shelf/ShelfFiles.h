#pragma once

#include <QFile>
#include <QString>
#include <memory>

// File-system rules of the shelf: which files it owns, how it names and creates new files, and
// how it deletes its own. Every function is safe on any thread; none touches the shelf's list.
namespace ShelfFiles {

// "<support directory>/Shelf": the folder of the files the shelf made itself.
QString shelfFolder(const QString& supportDirectory);

// Opens the shelf's folder as a directory descriptor, creating it (mode 0700, missing parents
// too) when `create` is set and it is missing. Only a real folder owned by this user counts:
// a symbolic link there (even one to a folder), or anything else, gives -1 and a warning, so
// the shelf never writes or deletes its copies through a link into the user's own files. The
// caller closes the descriptor.
int openOwnFolder(const QString& folder, bool create);

// Deletes `path` only when it is a regular file (not a link) directly inside the shelf's own
// `folder` (as openOwnFolder() accepts it), checked at the time of deleting against the
// folder's descriptor, and deleted through it. False when nothing was deleted.
bool removeOwnedFile(const QString& folder, const QString& path);

// Whether `path` names an entry directly inside `folder` (the same folder however either is
// spelt). Whether the entry exists is not asked.
bool liesIn(const QString& folder, const QString& path);

// `name` appended to `folder` as a plain path component. Unlike QDir::filePath, a name
// starting with ":" is never taken for a Qt resource path.
QString pathIn(const QString& folder, const QString& name);

// A file name fit for creation: control characters removed, "/" replaced by "-", leading and
// trailing white space trimmed, and cut to at most `maxBytes` UTF-8 bytes on a character
// boundary, keeping the extension when it fits. "." and ".." and an empty result become
// `fallback`.
QString safeFileName(const QString& name, const QString& fallback = QStringLiteral("Untitled"),
                     int maxBytes = 255);

// The file name split into base and extension: only the last extension counts, and a name
// whose only dot is its first character has none.
void splitName(const QString& name, QString* base, QString* extension);

// The n-th candidate for `name` in a folder: `name` itself for n < 2, else "base n.ext"
// ("base n" without extension), each cut to 255 bytes.
QString numberedName(const QString& name, int n);

// Creates a new file in `folder` named `name` (made safe first) or the first free numbered
// variant ("base 2.ext", "base 3.ext"…), exclusively: an existing file is never opened or
// replaced, whatever another process does meanwhile. The folder is created when missing when
// `makeFolder` is set. Returns the open file (write only, mode `permissions`), or null when no
// file could be created (the folder is not writable, or a hundred thousand names are taken).
std::unique_ptr<QFile> createUnique(const QString& folder, const QString& name,
                                    QFile::Permissions permissions, bool makeFolder = true);

// Writes `data` to a new file in the shelf's own `folder` (created when missing; refused when
// it is not a real folder, see openOwnFolder), named as createUnique() would, with mode 0644.
// Returns its path, or an empty string when it could not be created or written (a partly
// written file is removed).
QString writeUnique(const QString& folder, const QString& name, const QByteArray& data);

}  // namespace ShelfFiles
