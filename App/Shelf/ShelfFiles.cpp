#include "Shelf/ShelfFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShelf)

namespace {

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

// Closes a descriptor when the scope ends.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool isPlainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/'));
}

// `path` split into its folder and its last component.
void splitPath(const QString& path, QString* parent, QString* name) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  *parent = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
  *name = slash < 0 ? path : path.mid(slash + 1);
}

// Whether the folder at `path` is the one `folderInfo` describes (the same inode), however
// either was spelt.
bool isFolder(const struct stat& folderInfo, const QString& path) {
  struct stat info {};
  return ::stat(nativePath(path).constData(), &info) == 0 && folderInfo.st_dev == info.st_dev &&
         folderInfo.st_ino == info.st_ino;
}

// `text` cut to at most `maxBytes` bytes of UTF-8 without splitting a character (a surrogate
// pair counts as one).
QString cutToBytes(const QString& text, int maxBytes) {
  if (maxBytes <= 0) return {};
  if (text.toUtf8().size() <= maxBytes) return text;
  QString result;
  int bytes = 0;
  for (int i = 0; i < text.size(); ++i) {
    const int step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, step);
    const int size = int(character.toUtf8().size());
    if (bytes + size > maxBytes) break;
    result += character;
    bytes += size;
    i += step - 1;
  }
  return result;
}

// `base` and `suffix` joined, the base cut so that the whole fits `maxBytes`.
QString fitted(const QString& base, const QString& suffix, int maxBytes) {
  const int suffixBytes = int(suffix.toUtf8().size());
  if (suffixBytes >= maxBytes) return cutToBytes(base + suffix, maxBytes);
  return cutToBytes(base, maxBytes - suffixBytes) + suffix;
}

}  // namespace

namespace ShelfFiles {

QString shelfFolder(const QString& supportDirectory) {
  return QDir(supportDirectory).filePath(QStringLiteral("Shelf"));
}

int openOwnFolder(const QString& folder, bool create) {
  if (folder.isEmpty()) return -1;
  if (create) {
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // Made here with the user's own rights only; an existing entry is checked below.
    ::mkdir(nativePath(folder).constData(), 0700);
  }
  // O_NOFOLLOW refuses a link as the last component; whatever the path names then is the
  // folder every later step works through.
  const int fd =
      ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) {
      qCWarning(lcShelf) << "Tamberlyn: the shelf folder" << folder
                         << "is not a folder of its own (a link?); the shelf keeps no copies there";
    }
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    qCWarning(lcShelf) << "Tamberlyn: the shelf folder" << folder
                       << "belongs to someone else; the shelf keeps no copies there";
    ::close(fd);
    return -1;
  }
  return fd;
}

bool removeOwnedFile(const QString& folder, const QString& path) {
  const Descriptor directory(openOwnFolder(folder, false));
  if (directory.fd < 0) return false;
  QString parent, name;
  splitPath(path, &parent, &name);
  if (parent.isEmpty() || !isPlainName(name)) return false;
  // The path's folder must be the shelf folder itself.
  struct stat folderInfo {}, fileInfo {};
  if (::fstat(directory.fd, &folderInfo) != 0 || !isFolder(folderInfo, parent)) return false;
  const QByteArray entry = nativePath(name);
  if (::fstatat(directory.fd, entry.constData(), &fileInfo, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(fileInfo.st_mode)) {
    return false;
  }
  return ::unlinkat(directory.fd, entry.constData(), 0) == 0;
}

bool liesIn(const QString& folder, const QString& path) {
  QString parent, name;
  splitPath(path, &parent, &name);
  struct stat folderInfo {};
  return !parent.isEmpty() && isPlainName(name) &&
         ::stat(nativePath(folder).constData(), &folderInfo) == 0 && isFolder(folderInfo, parent);
}

QString pathIn(const QString& folder, const QString& name) {
  if (folder.endsWith(QLatin1Char('/'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

QString safeFileName(const QString& name, const QString& fallback, int maxBytes) {
  QString cleaned;
  cleaned.reserve(name.size());
  for (const QChar c : name) {
    if (c.category() == QChar::Other_Control || c == QChar(0x7f)) continue;
    cleaned += c == QLatin1Char('/') ? QLatin1Char('-') : c;
  }
  cleaned = cleaned.trimmed();
  if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String("..")) {
    cleaned = fallback;
  }
  QString base, extension;
  splitName(cleaned, &base, &extension);
  return fitted(base, extension.isEmpty() ? QString() : QLatin1Char('.') + extension, maxBytes);
}

void splitName(const QString& name, QString* base, QString* extension) {
  const int dot = int(name.lastIndexOf(QLatin1Char('.')));
  if (dot <= 0) {
    *base = name;
    extension->clear();
    return;
  }
  *base = name.left(dot);
  *extension = name.mid(dot + 1);
}

QString numberedName(const QString& name, int n) {
  if (n < 2) return cutToBytes(name, 255);
  QString base, extension;
  splitName(name, &base, &extension);
  QString suffix = QLatin1Char(' ') + QString::number(n);
  if (!extension.isEmpty()) suffix += QLatin1Char('.') + extension;
  return fitted(base, suffix, 255);
}

std::unique_ptr<QFile> createUnique(const QString& folder, const QString& name,
                                    QFile::Permissions permissions, bool makeFolder) {
  if (makeFolder) QDir().mkpath(folder);
  const QString safe = safeFileName(name);
  for (int n = 1; n < 100000; ++n) {
    auto file = std::make_unique<QFile>(pathIn(folder, numberedName(safe, n)));
    // NewOnly is O_CREAT | O_EXCL: the name is taken and the file made in one step.
    if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions)) return file;
    // Only a clash with an existing name is worth another try; a missing folder or a
    // refused write will not change with another name.
    if (!QFileInfo::exists(file->fileName()) && !QFileInfo(file->fileName()).isSymLink()) {
      return nullptr;
    }
  }
  return nullptr;
}

QString writeUnique(const QString& folder, const QString& name, const QByteArray& data) {
  const Descriptor directory(openOwnFolder(folder, true));
  if (directory.fd < 0) return {};
  const QString safe = safeFileName(name);
  for (int n = 1; n < 100000; ++n) {
    const QString fileName = numberedName(safe, n);
    const QByteArray entry = nativePath(fileName);
    // O_EXCL takes the name and makes the file in one step; O_NOFOLLOW refuses a link there.
    const int fd = ::openat(directory.fd, entry.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Only a clash with an existing name is worth another try.
      if (errno == EEXIST || errno == ELOOP) continue;
      return {};
    }
    QFile file;
    bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    written = written && file.write(data) == data.size() && file.flush();
    if (!file.isOpen()) ::close(fd);
    file.close();
    if (!written) {
      ::unlinkat(directory.fd, entry.constData(), 0);
      return {};
    }
    return pathIn(folder, fileName);
  }
  return {};
}

}  // namespace ShelfFiles
