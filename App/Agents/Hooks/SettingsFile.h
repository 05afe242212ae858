#pragma once

#include <QString>
#include <optional>
#include <string>

// Reading, replacing and copying the files that belong to the user (the agents' settings),
// so that nothing the user wrote is lost: a settings file that is a symbolic link keeps the
// link and its target is rewritten, the file's mode (and owner, where allowed) is kept, and a
// replacement happens in one step, so a reader sees either the old or the new content.
namespace SettingsFile {

enum class ReadStatus { missing, unreadable, read };

struct ReadResult {
  ReadStatus status = ReadStatus::missing;
  std::string bytes;
};

// Reads the whole file (following links). A path with nothing at it, a dangling link
// included, is missing; anything else that cannot be read is unreadable, and so is anything
// that is not a regular file (a folder, a named pipe, a device, a socket), which is never
// read at all. Never blocks on what is at the path.
ReadResult read(const QString& path);

// Opens the file for reading (following links) only when it is a regular file, without ever
// waiting on what is at the path. The descriptor, or -1 with errno set: ENOENT when nothing is
// there, EINVAL when it is not a regular file. The caller closes it.
int openRegularFile(const QString& path);

// The file that a write to `path` really changes: `path` itself, or the final target of the
// chain of symbolic links that starts there.
QString resolveLinks(const QString& path);

// Creates the folder and its missing parents with the given mode (the mode applies to the
// folders created here only). Gives the error text on failure.
std::optional<QString> makeFolders(const QString& folder, mode_t mode = 0755);

// Replaces the file's content atomically: writes a temporary file beside the link's target,
// gives it the old file's mode and owner (a new file gets 0666 less the umask), flushes it and
// renames it over the target. Missing parent folders are created. Gives the error text on
// failure; the old file then stays whole. Anything at the target that is not a regular file
// is a failure and stays as it is.
std::optional<QString> writeAtomically(const QString& path, const std::string& bytes);

// What a file held when it was read, to replace it only while it still holds that: its bytes,
// or nothing when there was no file.
using Expected = std::optional<std::string>;

struct Replacement {
  std::optional<QString> error;  // nothing when the file was replaced
  bool changed = false;          // the file no longer held what was expected; it stays as it is
};

// writeAtomically(), but only when the file (the link's target) still holds `expected` just
// before the replacement: a change the user saved after the caller read the file is never
// overwritten.
Replacement replaceIfUnchanged(const QString& path, const std::string& bytes,
                               const Expected& expected);

// True when the bytes are valid UTF-8 text.
bool isUtf8(const std::string& bytes);

// Copies `source` (following links) to a new file `destination` with the source's permission
// bits. Fails, touching nothing, when `destination` exists already or `source` is not a
// regular file. On failure errno tells why (EEXIST: the destination exists).
bool copyNew(const QString& source, const QString& destination);

}  // namespace SettingsFile
