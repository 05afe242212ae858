#include "Shelf/ShelfFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QStringList components(const QString& canonicalPath) {
  return canonicalPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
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

bool isInside(const QString& folder, const QString& path) {
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  const QString canonicalPath = QFileInfo(path).canonicalFilePath();
  if (canonicalFolder.isEmpty() || canonicalPath.isEmpty()) return false;
  const QStringList outer = components(canonicalFolder);
  const QStringList inner = components(canonicalPath);
  if (inner.size() <= outer.size()) return false;
  for (int i = 0; i < outer.size(); ++i) {
    if (outer.at(i) != inner.at(i)) return false;
  }
  return true;
}

bool removeOwnedFile(const QString& folder, const QString& path) {
  if (!isInside(folder, path)) return false;
  const QByteArray canonical = QFile::encodeName(QFileInfo(path).canonicalFilePath());
  struct stat info {};
  if (::lstat(canonical.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::unlink(canonical.constData()) == 0;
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
    auto file = std::make_unique<QFile>(QDir(folder).filePath(numberedName(safe, n)));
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
  auto file = createUnique(folder, name, kOwnerOnly | QFile::ReadGroup | QFile::ReadOther);
  if (!file) return {};
  const QString path = file->fileName();
  const bool written = file->write(data) == data.size() && file->flush();
  file->close();
  if (!written) {
    QFile::remove(path);
    return {};
  }
  return path;
}

}  // namespace ShelfFiles
