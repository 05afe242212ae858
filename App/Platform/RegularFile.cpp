#include "Platform/RegularFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

RegularFile::Status statusOfErrno() {
  return errno == ENOENT || errno == ENOTDIR ? RegularFile::Status::missing
                                             : RegularFile::Status::unreadable;
}

// Reads at most `maxBytes`; for a whole file one byte more is asked for, so that a file that
// grew past the cap after fstat is still refused.
RegularFile::ReadResult readCapped(const QString& path, qint64 maxBytes, bool wholeFile) {
  RegularFile::ReadResult result;
  // Opening a pipe without O_NONBLOCK waits for a writer; a device is refused before any read.
  const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    result.status = statusOfErrno();
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    result.status = RegularFile::Status::notRegular;
    return result;
  }
  if (wholeFile && info.st_size > maxBytes) {
    ::close(fd);
    result.status = RegularFile::Status::tooLarge;
    return result;
  }
  const qint64 limit = wholeFile ? maxBytes + 1 : maxBytes;
  QByteArray bytes;
  char buffer[65536];
  while (bytes.size() < limit) {
    const ssize_t got = ::read(fd, buffer, size_t(qMin<qint64>(sizeof buffer, limit - bytes.size())));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      result.status = RegularFile::Status::unreadable;
      return result;
    }
    bytes.append(buffer, got);
  }
  ::close(fd);
  if (wholeFile && bytes.size() > maxBytes) {
    result.status = RegularFile::Status::tooLarge;
    return result;
  }
  result.status = RegularFile::Status::read;
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace

namespace RegularFile {

ReadResult read(const QString& path, qint64 maxBytes) { return readCapped(path, maxBytes, true); }

ReadResult readHead(const QString& path, qint64 maxBytes) {
  return readCapped(path, maxBytes, false);
}

Status check(const QString& path, qint64 maxBytes) {
  struct stat info {};
  if (::stat(native(path).constData(), &info) != 0) return statusOfErrno();
  if (!S_ISREG(info.st_mode)) return Status::notRegular;
  return info.st_size > maxBytes ? Status::tooLarge : Status::read;
}

QString setAside(const QString& path) {
  const QFileInfo info(path);
  const QString folder = info.absolutePath();
  const QString base = info.completeBaseName();
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  for (int n = 1; n < 1000; ++n) {
    const QString candidate =
        folder + QLatin1Char('/') + base + QStringLiteral(".unreadable") +
        (n == 1 ? QString() : QLatin1Char(' ') + QString::number(n)) + suffix;
    // Never over another file: RENAME_NOREPLACE where the file system has it, a check first
    // where it does not.
    if (::renameat2(AT_FDCWD, native(path).constData(), AT_FDCWD, native(candidate).constData(),
                    RENAME_NOREPLACE) == 0) {
      return candidate;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return {};
    struct stat existing {};
    if (::lstat(native(candidate).constData(), &existing) == 0) continue;
    if (::rename(native(path).constData(), native(candidate).constData()) == 0) return candidate;
    return {};
  }
  return {};
}

}  // namespace RegularFile
