#include "Shelf/ShelfArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <memory>

namespace {

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Adds the file system object at `path` as `name`, and what lies below a folder. False on a
// write error of the archive; unreadable sources are skipped.
bool addPath(archive* a, const QByteArray& path, const QString& name, bool* anyAdded) {
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0) return true;
  std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
  archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
  archive_entry_copy_stat(entry.get(), &info);

  if (S_ISLNK(info.st_mode)) {
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
    if (length < 0) return true;
    target.truncate(length);
    archive_entry_set_symlink(entry.get(), target.constData());
    archive_entry_set_size(entry.get(), 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK) return false;
  } else if (S_ISDIR(info.st_mode)) {
    archive_entry_set_size(entry.get(), 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK) return false;
    const QStringList children =
        QDir(QFile::decodeName(path))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    for (const QString& child : children) {
      if (!addPath(a, path + '/' + QFile::encodeName(child), name + QLatin1Char('/') + child,
                   anyAdded)) {
        return false;
      }
    }
  } else if (S_ISREG(info.st_mode)) {
    // O_NOFOLLOW: the file read is the one examined, not a link put there since.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;
    // The size is left open and written after the data: a file still being written (a log, a
    // download) holds more by the time it is read than it did at lstat, and the entry holds
    // what was read.
    archive_entry_unset_size(entry.get());
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK) {
      ::close(fd);
      return false;
    }
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t count = ::read(fd, buffer, sizeof buffer);
      if (count == 0) break;
      if (count < 0 && errno == EINTR) continue;
      // A read error would leave the entry cut short: the archive fails instead.
      if (count < 0 || archive_write_data(a, buffer, size_t(count)) != count) {
        ::close(fd);
        return false;
      }
    }
    ::close(fd);
  } else {
    return true;  // devices, pipes and sockets stay out
  }
  *anyAdded = true;
  return true;
}

}  // namespace

namespace ShelfArchive {

bool writeZip(QFile& file, const QStringList& paths, const QString& topFolder) {
  std::unique_ptr<archive, ArchiveDeleter> a(archive_write_new());
  if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK) return false;
  if (archive_write_open_fd(a.get(), file.handle()) != ARCHIVE_OK) return false;
  bool anyAdded = false;
  bool ok = true;
  if (!topFolder.isEmpty()) {
    std::unique_ptr<archive_entry, EntryDeleter> folder(archive_entry_new());
    archive_entry_set_pathname_utf8(folder.get(), topFolder.toUtf8().constData());
    archive_entry_set_filetype(folder.get(), AE_IFDIR);
    archive_entry_set_perm(folder.get(), 0755);
    archive_entry_set_mtime(folder.get(), ::time(nullptr), 0);
    ok = archive_write_header(a.get(), folder.get()) == ARCHIVE_OK;
  }
  QSet<QString> names;
  for (const QString& path : paths) {
    if (!ok) break;
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || names.contains(name)) continue;
    names.insert(name);
    ok = addPath(a.get(), QFile::encodeName(path),
                 topFolder.isEmpty() ? name : topFolder + QLatin1Char('/') + name, &anyAdded);
  }
  if (archive_write_close(a.get()) != ARCHIVE_OK) ok = false;
  return ok && anyAdded;
}

}  // namespace ShelfArchive
