#include "Shelf/ShelfConverter.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>


#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <cerrno>
#include <cmath>
#include <optional>

#include "Platform/ProcessRunner.h"
#include "Runtime/MainThread.h"
#include "Runtime/PartialFiles.h"
#include "Shelf/ShelfArchive.h"
#include "Shelf/ShelfFiles.h"
#include "Shelf/ShelfStore.h"

namespace {

using Kind = ShelfConverter::Conversion::Kind;

constexpr QFile::Permissions kOutputPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr int kQuality = 85;
constexpr std::chrono::minutes kVideoTimeout{30};
constexpr std::chrono::seconds kProbeTimeout{60};
// How far a converted video's length may differ from its source's: the larger of the two.
constexpr double kDurationSlack = 0.5;  // seconds
constexpr double kDurationShare = 0.02;

QMimeType typeOf(const QString& path) { return QMimeDatabase().mimeTypeForFile(path); }

bool isImage(const QMimeType& type) { return type.name().startsWith(QLatin1String("image/")); }
bool isVideo(const QMimeType& type) { return type.name().startsWith(QLatin1String("video/")); }

// Whether an image plugin of this machine handles the type (under its name or an alias).
template <typename Handler>
bool handles(const QMimeType& type) {
  const QStringList names = QStringList{type.name()} + type.aliases();
  return std::any_of(names.cbegin(), names.cend(), [](const QString& name) {
    return !Handler::imageFormatsForMimeType(name.toLatin1()).isEmpty();
  });
}

bool isReadableImage(const QMimeType& type) { return isImage(type) && handles<QImageReader>(type); }
bool isWritableImage(const QMimeType& type) { return handles<QImageWriter>(type); }

QString baseName(const QString& path) {
  QString base, extension;
  ShelfFiles::splitName(QFileInfo(path).fileName(), &base, &extension);
  return base;
}

QString extensionOf(const QString& path) {
  QString base, extension;
  ShelfFiles::splitName(QFileInfo(path).fileName(), &base, &extension);
  return extension;
}

// A conversion's output while it is written: a hidden file beside where it goes, renamed to
// its real name only once complete, so that a failure or quitting never leaves a partial file
// under a name the user would take for the result.
struct Output {
  std::unique_ptr<QFile> file;  // the temporary file, open for writing
  QString folder;
  QString name;  // the name wanted, made safe
};

// A new output for `source` in its folder, or in Downloads when that folder takes no new file.
std::optional<Output> createOutput(const QString& source, const QString& name,
                                   const QString& extension) {
  const QString fileName = ShelfFiles::safeFileName(name + QLatin1Char('.') + extension);
  const QString partName = QLatin1Char('.') + fileName + QLatin1String(".part");
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  for (const QString& folder : {QFileInfo(source).absolutePath(), downloads}) {
    if (folder.isEmpty()) continue;
    auto file = ShelfFiles::createUnique(folder, partName, kOutputPermissions, folder == downloads);
    if (!file) continue;
    if (!PartialFiles::add(file->fileName())) {  // quitting
      file->close();
      file->remove();
      return std::nullopt;
    }
    return Output{std::move(file), folder, fileName};
  }
  return std::nullopt;
}

// Removes the output and gives nothing.
QString discard(Output& output) {
  output.file->close();
  PartialFiles::discard(output.file->fileName());
  return {};
}

// Renames `partial` to `name` in `folder`, or to the first free numbered variant of it, never
// replacing a file; the path it got, or empty.
QString renameUnique(const QString& partial, const QString& folder, const QString& name) {
  const QByteArray from = QFile::encodeName(partial);
  for (int n = 1; n < 100000; ++n) {
    const QString target = ShelfFiles::pathIn(folder, ShelfFiles::numberedName(name, n));
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return {};
    // A file system without the no-replace rename: a hard link takes the name only when free.
    if (::link(from.constData(), to.constData()) == 0) {
      ::unlink(from.constData());
      return target;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

// Gives the finished output its real name; its path, or empty (nothing is left) when that
// failed or quitting removed it first.
QString publish(Output& output) {
  output.file->close();
  const QString partial = output.file->fileName();
  QString published;
  const bool done = PartialFiles::finish(partial, [&] {
    published = renameUnique(partial, output.folder, output.name);
    return !published.isEmpty();
  });
  if (!done) PartialFiles::discard(partial);
  return published;
}

QImage readUpright(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  return reader.read();
}

bool writeImage(QFile& file, QImage image, const QByteArray& format) {
  if (format == "jpeg" && image.hasAlphaChannel()) {
    // JPEG has no transparency: flatten onto white rather than onto black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    image = flat;
  }
  QImageWriter writer(&file, format);
  writer.setQuality(kQuality);
  return writer.write(image) && file.flush();
}

QByteArray extensionForFormat(const QByteArray& format) {
  if (format == "jpeg") return "jpg";
  return format;
}

bool canWrite(const QByteArray& format) {
  return format == "pdf" || QImageWriter::supportedImageFormats().contains(format);
}

}  // namespace

namespace ShelfConverter {

QString Conversion::title() const {
  switch (kind) {
    case Kind::image:
      return format == "pdf" ? QStringLiteral("PDF") : QString::fromLatin1(format).toUpper();
    case Kind::smallerImage:
      return QStringLiteral("Smaller (half size)");
    case Kind::video:
      return QStringLiteral("MP4");
    case Kind::smallerVideo:
      return QStringLiteral("Smaller MP4 (720p)");
    case Kind::zip:
      return QStringLiteral("Compress to ZIP");
    case Kind::combinePDF:
      return QStringLiteral("Combine into PDF");
  }
  return {};
}

QList<Conversion> formats(const QStringList& paths) {
  if (paths.isEmpty()) return {};
  QList<QMimeType> types;
  for (const QString& path : paths) types << typeOf(path);
  // Only images this machine can read: a type with no reader could never be converted.
  const bool allImages = std::all_of(types.cbegin(), types.cend(), isReadableImage);
  const bool allVideos = std::all_of(types.cbegin(), types.cend(), isVideo);
  QList<Conversion> result;
  if (allImages) {
    static const QList<QPair<QByteArray, QString>> kTargets = {
        {"jpeg", QStringLiteral("image/jpeg")},
        {"heic", QStringLiteral("image/heic")},
        {"png", QStringLiteral("image/png")},
        {"pdf", QStringLiteral("application/pdf")}};
    for (const auto& [format, mime] : kTargets) {
      if (!canWrite(format)) continue;
      if (paths.size() == 1 && types.first().inherits(mime)) continue;
      result << Conversion{Kind::image, format};
    }
    // The smaller copy keeps each file's own format, so that format must be writable.
    if (std::all_of(types.cbegin(), types.cend(), isWritableImage)) {
      result << Conversion{Kind::smallerImage, {}};
    }
  } else if (allVideos && !ffmpegPath().isEmpty() && !ffprobePath().isEmpty()) {
    const bool allMp4 = std::all_of(types.cbegin(), types.cend(), [](const QMimeType& type) {
      return type.inherits(QStringLiteral("video/mp4"));
    });
    if (!allMp4) result << Conversion{Kind::video, {}};
    result << Conversion{Kind::smallerVideo, {}};
  }
  return result;
}

bool canCombine(const QStringList& paths) {
  if (paths.size() < 2) return false;
  return std::all_of(paths.cbegin(), paths.cend(),
                     [](const QString& path) { return isReadableImage(typeOf(path)); });
}

QStringList convert(const Conversion& conversion, const QStringList& paths) {
  QStringList outputs;
  auto keep = [&outputs](const QString& output) {
    if (!output.isEmpty()) outputs << output;
  };
  switch (conversion.kind) {
    case Kind::image:
      for (const QString& path : paths) keep(convertImage(path, conversion.format));
      break;
    case Kind::smallerImage:
      for (const QString& path : paths) keep(smallerImage(path));
      break;
    case Kind::video:
    case Kind::smallerVideo:
      for (const QString& path : paths)
        keep(exportVideo(path, conversion.kind == Kind::smallerVideo));
      break;
    case Kind::zip:
      keep(zip(paths));
      break;
    case Kind::combinePDF:
      keep(combinePDF(paths));
      break;
  }
  return outputs;
}

void run(const Conversion& conversion, const QStringList& paths, ShelfStore& shelf) {
  QPointer<ShelfStore> store(&shelf);
  const QString shelfFolder = shelf.folder();
  QThreadPool::globalInstance()->start([conversion, paths, store, shelfFolder] {
    const QStringList outputs = convert(conversion, paths);
    // An output made beside one of the shelf's own copies lies in its folder, where nothing
    // but the shelf shows it: it is the shelf's to delete on Remove and Clear like the copy.
    QStringList ownCopies;
    for (const QString& output : outputs) {
      if (ShelfFiles::liesIn(shelfFolder, output)) ownCopies << output;
    }
    postToMain([outputs, ownCopies, store] {
      if (outputs.isEmpty()) {
        QApplication::beep();
      } else if (store) {
        store->add(outputs, outputs.size() != 1, ownCopies);
      }
    });
  });
}

QString convertImage(const QString& path, const QByteArray& format) {
  if (format == "pdf") return combinePDF({path});
  if (!canWrite(format)) return {};
  const QImage image = readUpright(path);
  if (image.isNull()) return {};
  auto output =
      createOutput(path, baseName(path), QString::fromLatin1(extensionForFormat(format)));
  if (!output) return {};
  if (!writeImage(*output->file, image, format)) return discard(*output);
  return publish(*output);
}

QString smallerImage(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QByteArray format = reader.format();
  const QImage image = reader.read();
  if (image.isNull() || format.isEmpty() || !canWrite(format)) return {};
  const int longer = qMax(image.width(), image.height());
  const int target = longer < 2 ? 1 : longer / 2;
  const QImage smaller =
      image.scaled(target, target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QString extension = extensionOf(path);
  if (extension.isEmpty()) extension = QString::fromLatin1(extensionForFormat(format));
  auto output = createOutput(path, baseName(path) + QStringLiteral(" (smaller)"), extension);
  if (!output) return {};
  if (!writeImage(*output->file, smaller, format)) return discard(*output);
  return publish(*output);
}

QString ffmpegPath() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

QString ffprobePath() { return QStandardPaths::findExecutable(QStringLiteral("ffprobe")); }

std::optional<VideoProbe> probeVideo(const QString& path) {
  const QString ffprobe = ffprobePath();
  if (ffprobe.isEmpty()) return std::nullopt;
  const auto result = ProcessRunner::run(
      {.executable = QFile::encodeName(ffprobe).toStdString(),
       .arguments = {"-v", "error", "-show_entries", "format=duration:stream=codec_type", "-of",
                     "default=noprint_wrappers=1", QFile::encodeName(path).toStdString()},
       .environment = ProcessRunner::currentEnvironment(),
       .timeout = kProbeTimeout});
  if (result.status != ProcessRunner::Result::Status::exited || result.exitCode != 0) {
    return std::nullopt;
  }
  VideoProbe probe;
  for (const QByteArray& line : QByteArray::fromStdString(result.output).split('\n')) {
    const QByteArray entry = line.trimmed();
    if (entry == "codec_type=video") probe.hasVideo = true;
    if (entry.startsWith("duration=")) {
      bool ok = false;
      const double seconds = entry.mid(9).toDouble(&ok);
      if (ok && std::isfinite(seconds) && seconds > 0) probe.duration = seconds;
    }
  }
  return probe;
}

bool isCompleteCopy(const VideoProbe& output, const std::optional<VideoProbe>& source) {
  if (!output.hasVideo || output.duration <= 0) return false;
  if (!source || source->duration <= 0) return true;
  const double tolerance = std::max(kDurationSlack, source->duration * kDurationShare);
  return std::fabs(output.duration - source->duration) <= tolerance;
}

QString exportVideo(const QString& path, bool smaller) {
  const QString ffmpeg = ffmpegPath();
  if (ffmpeg.isEmpty() || !QFileInfo(path).isFile()) return {};
  auto output =
      createOutput(path, baseName(path) + (smaller ? QStringLiteral(" (smaller)") : QString()),
                   QStringLiteral("mp4"));
  if (!output) return {};
  QFile* file = output->file.get();
  file->close();
  // ffmpeg writes into the file made above (it exists, so it must be told to overwrite it).
  std::vector<std::string> arguments = {"-hide_banner", "-loglevel",
                                        "error",        "-nostdin",
                                        "-i",           QFile::encodeName(path).toStdString()};
  if (smaller) {
    arguments.insert(arguments.end(), {"-vf",
                                       "scale=w=1280:h=720:force_original_aspect_ratio=decrease:"
                                       "force_divisible_by=2"});
  }
  arguments.insert(arguments.end(),
                   {"-c:v", "libx264", "-preset", "veryfast", "-crf", smaller ? "23" : "18",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", "-f", "mp4",
                    "-y", QFile::encodeName(file->fileName()).toStdString()});
  const auto result = ProcessRunner::run({.executable = QFile::encodeName(ffmpeg).toStdString(),
                                          .arguments = arguments,
                                          .environment = ProcessRunner::currentEnvironment(),
                                          .timeout = kVideoTimeout});
  // ffmpeg may exit 0 with a cut-off file (a full disk): only a copy that plays as long as
  // its source is kept.
  if (result.status != ProcessRunner::Result::Status::exited || result.exitCode != 0) {
    return discard(*output);
  }
  const auto written = probeVideo(file->fileName());
  if (!written || !isCompleteCopy(*written, probeVideo(path))) return discard(*output);
  return publish(*output);
}

QString zip(const QStringList& paths) {
  if (paths.isEmpty()) return {};
  const QString name = paths.size() == 1 ? baseName(paths.first()) : QStringLiteral("Archive");
  auto output = createOutput(paths.first(), name, QStringLiteral("zip"));
  if (!output) return {};
  if (!ShelfArchive::writeZip(*output->file, paths,
                              paths.size() == 1 ? QString() : QStringLiteral("Archive"))) {
    return discard(*output);
  }
  return publish(*output);
}

QString combinePDF(const QStringList& paths) {
  QList<QImage> pages;
  for (const QString& path : paths) {
    QImage image = readUpright(path);
    if (!image.isNull()) pages << image;
  }
  if (pages.isEmpty()) return {};
  auto output =
      createOutput(paths.first(),
                   paths.size() > 1 ? QStringLiteral("Combined") : baseName(paths.first()),
                   QStringLiteral("pdf"));
  if (!output) return {};
  QFile* file = output->file.get();
  {
    // One page per image, each page the image's size at 72 dots per inch.
    QPdfWriter writer(file);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    for (qsizetype i = 0; i < pages.size(); ++i) {
      const QImage& image = pages.at(i);
      writer.setPageSize(QPageSize(QSizeF(image.size()), QPageSize::Point));
      if (i == 0) {
        if (!painter.begin(&writer)) return discard(*output);
      } else {
        writer.newPage();
      }
      painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
    }
    painter.end();
  }
  if (!file->flush() || file->size() == 0) return discard(*output);
  return publish(*output);
}

}  // namespace ShelfConverter
