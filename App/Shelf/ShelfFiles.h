#pragma once

#include <QFile>
#include <QString>
#include <memory>

// File-system rules of the shelf: which files it owns, how it names and creates new files, and
// how it deletes its own. Every function is safe on any thread; none touches the shelf's list.
namespace ShelfFiles {

// "<support directory>/Shelf": the folder of the files the shelf made itself.
QString shelfFolder(const QString& supportDirectory);

// True when `path` and `folder` both exist and the canonical path of `path` lies strictly
// inside the canonical `folder`, compared component by component (a sibling such as
// "Shelf-old/x", or "Shelf/../x", is outside). Symbolic links are followed first, so a link
// inside the folder that points elsewhere is outside too.
bool isInside(const QString& folder, const QString& path);

// Deletes `path` only when it is inside `folder` (checked now, as above) and is a regular
// file after canonicalisation; never a folder or anything else. False when nothing was deleted.
bool removeOwnedFile(const QString& folder, const QString& path);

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

// Writes `data` to a new file made by createUnique(); returns its path, or an empty string
// when it could not be created or written (a partly written file is removed).
QString writeUnique(const QString& folder, const QString& name, const QByteArray& data);

}  // namespace ShelfFiles
