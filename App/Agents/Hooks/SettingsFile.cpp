#include "Agents/Hooks/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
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
  const QString target = resolveLinks(path);
  const QString folder = parentOf(target);
  if (auto error = makeFolders(folder)) return error;

  struct stat old {};
  const bool exists = stat(native(target).constData(), &old) == 0;
  // Only a regular file is ever replaced: a pipe or a device at the path is left alone.
  if (exists && !S_ISREG(old.st_mode)) {
    return errorText(QStringLiteral("Could not write"), target, EINVAL);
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
  if (fd < 0) return errorText(QStringLiteral("Could not write"), target, errno);

  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(native(temporary).constData());
    return errorText(QStringLiteral("Could not write"), target, error);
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
    ::unlink(native(temporary).constData());
    return errorText(QStringLiteral("Could not write"), target, errno);
  }
  if (::rename(native(temporary).constData(), native(target).constData()) != 0) {
    const int error = errno;
    ::unlink(native(temporary).constData());
    return errorText(QStringLiteral("Could not write"), target, error);
  }
  return std::nullopt;
}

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
    ::close(in);
    return false;
  }
  const int out = ::open(native(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         info.st_mode & 0777);
  if (out < 0) {
    ::close(in);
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
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(native(destination).constData());
  return ok;
}

}  // namespace SettingsFile
