#include "Agents/Hooks/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace SettingsFile {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString errorText(const QString& what, const QString& path, int error) {
  return what + QStringLiteral(" ") + path + QStringLiteral(": ") +
         QString::fromLocal8Bit(std::strerror(error));
}

QString parentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return QStringLiteral("/");
  return path.left(slash);
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(wrote);
  }
  return true;
}

mode_t currentUmask() {
  // umask() can only be read by setting it; the status file reports it without a change.
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("Umask:")) return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    }
  }
  return 022;
}

Replacement replace(const QString& path, const std::string& bytes, const Expected* expected);

}  // namespace

int openRegularFile(const QString& path) {
  // Opening a named pipe waits for a writer, and reading a device may never end; either would
  // hold the caller (often the main thread) for good. O_NONBLOCK makes the open return at
  // once, and anything but a regular file is refused before a byte is read.
  const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // Reads of a regular file never block; clearing the flag keeps them plain all the same.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

ReadResult read(const QString& path) {
  ReadResult result;
  const int fd = openRegularFile(path);
  if (fd < 0) {
    result.status = (errno == ENOENT) ? ReadStatus::missing : ReadStatus::unreadable;
    return result;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      result.status = ReadStatus::unreadable;
      result.bytes.clear();
      return result;
    }
    result.bytes.append(buffer, size_t(got));
  }
  ::close(fd);
  result.status = ReadStatus::read;
  return result;
}

QString resolveLinks(const QString& path) {
  QString current = path;
  for (int hop = 0; hop < 40; ++hop) {
    char target[4096];
    const ssize_t length = readlink(native(current).constData(), target, sizeof target - 1);
    if (length < 0) return current;
    const QString next = QFile::decodeName(QByteArray(target, length));
    current = next.startsWith(QLatin1Char('/')) ? next : parentOf(current) + QLatin1Char('/') + next;
  }
  return current;
}

std::optional<QString> makeFolders(const QString& folder, mode_t mode) {
  if (folder.isEmpty()) return std::nullopt;
  struct stat info {};
  if (stat(native(folder).constData(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return std::nullopt;
    return errorText(QStringLiteral("Could not create folder"), folder, ENOTDIR);
  }
  const QString parent = parentOf(folder);
  if (parent != folder) {
    if (auto error = makeFolders(parent, mode)) return error;
  }
  if (mkdir(native(folder).constData(), mode) != 0 && errno != EEXIST) {
    return errorText(QStringLiteral("Could not create folder"), folder, errno);
  }
  return std::nullopt;
}

std::optional<QString> writeAtomically(const QString& path, const std::string& bytes) {
  return replace(path, bytes, nullptr).error;
}

Replacement replaceIfUnchanged(const QString& path, const std::string& bytes,
                               const Expected& expected) {
  return replace(path, bytes, &expected);
}

namespace {

// Whether `target` still holds what was expected of it.
bool holds(const QString& target, const std::string& bytes) {
  const ReadResult now = read(target);
  return now.status == ReadStatus::read && now.bytes == bytes;
}

// Moves `temporary` to `target` only when nothing is there yet: false with errno EEXIST when
// something is.
bool moveIntoPlace(const QString& temporary, const QString& target) {
  if (::renameat2(AT_FDCWD, native(temporary).constData(), AT_FDCWD, native(target).constData(),
                  RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link is made only where nothing is, too.
  if (::link(native(temporary).constData(), native(target).constData()) != 0) return false;
  ::unlink(native(temporary).constData());
  return true;
}

Replacement replace(const QString& path, const std::string& bytes, const Expected* expected) {
  Replacement result;
  const QString target = resolveLinks(path);
  const QString folder = parentOf(target);
  if (auto error = makeFolders(folder)) {
    result.error = error;
    return result;
  }

  struct stat old {};
  const bool exists = stat(native(target).constData(), &old) == 0;
  // Only a regular file is ever replaced: a pipe or a device at the path is left alone.
  if (exists && !S_ISREG(old.st_mode)) {
    result.error = errorText(QStringLiteral("Could not write"), target, EINVAL);
    return result;
  }
  const bool hadFile = exists;

  static thread_local std::mt19937_64 random{std::random_device{}()};
  QString temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = folder + QStringLiteral("/.") + QFileInfo(target).fileName() +
                QStringLiteral(".tamberlyn-") + QString::number(random(), 36);
    fd = ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    result.error = errorText(QStringLiteral("Could not write"), target, errno);
    return result;
  }

  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(native(temporary).constData());
    result.error = errorText(QStringLiteral("Could not write"), target, error);
    return result;
  };
  if (hadFile) {
    // Keep the owner where allowed (running as another user, it is not), and the mode always.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    if (fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
  } else if (fchmod(fd, 0666 & ~currentUmask()) != 0) {
    return fail(errno);
  }
  if (!writeAll(fd, bytes)) return fail(errno);
  if (fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(native(temporary).constData());
    result.error = errorText(QStringLiteral("Could not write"), target, error);
    return result;
  }
  // Looked at last, so that only the rename itself follows.
  if (expected && expected->has_value() && !holds(target, **expected)) {
    ::unlink(native(temporary).constData());
    result.changed = true;
    result.error = errorText(QStringLiteral("Could not write"), target, EAGAIN);
    return result;
  }
  const bool moved = expected && !expected->has_value()
                         ? moveIntoPlace(temporary, target)
                         : ::rename(native(temporary).constData(), native(target).constData()) == 0;
  if (!moved) {
    const int error = errno;
    ::unlink(native(temporary).constData());
    result.changed = error == EEXIST;
    result.error = errorText(QStringLiteral("Could not write"), target, error);
    return result;
  }
  return result;
}

}  // namespace

bool isUtf8(const std::string& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  return !decoder.hasError();
}

bool copyNew(const QString& source, const QString& destination) {
  const int in = openRegularFile(source);
  if (in < 0) return false;
  struct stat info {};
  if (fstat(in, &info) != 0) {
    const int error = errno;
    ::close(in);
    errno = error;
    return false;
  }
  const int out = ::open(native(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         info.st_mode & 0777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    errno = error;
    return false;
  }
  // The umask may have narrowed the mode at creation; the copy keeps the source's.
  bool ok = fchmod(out, info.st_mode & 0777) == 0;
  char buffer[65536];
  while (ok) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    ok = writeAll(out, std::string(buffer, size_t(got)));
  }
  int error = ok ? 0 : errno;
  ::close(in);
  if (::close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(native(destination).constData());
    errno = error;
  }
  return ok;
}

}  // namespace SettingsFile
