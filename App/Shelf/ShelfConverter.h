#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class ShelfStore;

// Turns shelf files into new files: images into another format or a half-size copy, videos
// into MPEG-4 (through the ffmpeg program), several images into one PDF, any files into a ZIP
// archive. Each output is created exclusively beside its source, or in the Downloads folder when
// the source's folder takes no new file; a failed conversion removes only the file it created.
//
// formats() and canCombine() run on the caller's thread; run() works on a thread of its own and
// hands the outputs to the shelf on the main thread (or beeps when there are none). The
// converters themselves block and may run on any thread.
namespace ShelfConverter {

struct Conversion {
  enum class Kind { image, smallerImage, video, smallerVideo, zip, combinePDF };
  Kind kind = Kind::image;
  QByteArray format;  // image: "jpeg", "png", "heic" or "pdf"

  // The menu title: "JPEG", "PNG", "HEIC", "PDF", "Smaller (half size)", "MP4",
  // "Smaller MP4 (720p)", "Compress to ZIP", "Combine into PDF".
  QString title() const;
  bool operator==(const Conversion&) const = default;
};

// The "Convert to" choices for these files, in menu order: for images every target format this
// machine can write (leaving out the one file's own format when a single file is given), then
// the half-size copy; for videos "MP4" (unless all are MPEG-4 already) and the 720p copy;
// nothing for an empty list, a mix, or other files.
QList<Conversion> formats(const QStringList& paths);
// At least two files, all images.
bool canCombine(const QStringList& paths);

// Starts the conversion; returns at once. The outputs go on `shelf` (stacked when there are
// two or more); when there are none the desktop beeps.
void run(const Conversion& conversion, const QStringList& paths, ShelfStore& shelf);
// The outputs of a conversion, produced on the calling thread. Blocking.
QStringList convert(const Conversion& conversion, const QStringList& paths);

// The single converters: the path of the file written, or empty.
QString convertImage(const QString& path, const QByteArray& format);
QString smallerImage(const QString& path);
QString exportVideo(const QString& path, bool smaller);
QString zip(const QStringList& paths);
QString combinePDF(const QStringList& paths);

// The ffmpeg program, or empty when it is not installed.
QString ffmpegPath();

}  // namespace ShelfConverter
