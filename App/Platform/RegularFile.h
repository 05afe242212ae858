#pragma once

#include <QByteArray>
#include <QString>

// Reading a file that anyone may have put in place of an ordinary one: a named pipe, a device
// such as /dev/zero, a folder or an endless file. The file is opened without waiting
// (O_NONBLOCK, links followed), only a regular file is read, and never more than a cap.
// Any thread; nothing is shared.
namespace RegularFile {

enum class Status {
  missing,     // nothing at the path (a dangling link included)
  notRegular,  // a folder, a pipe, a device or a socket; never opened for reading
  tooLarge,    // more than `maxBytes`; nothing is returned
  unreadable,  // permission or I/O error
  read,
};

struct ReadResult {
  Status status = Status::missing;
  QByteArray bytes;  // the whole file when status is read
};

// Reads the whole file when it is a regular file of at most `maxBytes` bytes.
ReadResult read(const QString& path, qint64 maxBytes);

// Reads the first `maxBytes` bytes (fewer when the file is shorter) of a regular file; a longer
// file is not an error here. Status read, or why nothing was read.
ReadResult readHead(const QString& path, qint64 maxBytes);

// What is at `path` now, following links, without opening it: missing, notRegular, tooLarge
// (a regular file larger than `maxBytes`) or read (a regular file that fits).
Status check(const QString& path, qint64 maxBytes);

// Moves whatever is at `path` (the link itself when it is one, never its target) to the first
// free name "<base>.unreadable.<ext>", "<base>.unreadable 2.<ext>", … beside it, so that a
// fresh file can take its place and nothing of the user's is lost. The new path, or empty when
// it could not be moved.
QString setAside(const QString& path);

}  // namespace RegularFile
