#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class ShelfStore;

// Turns shelf files into new files: images into another format or a half-size copy, videos
// into MPEG-4 (through the ffmpeg program), several images into one PDF, any files into a ZIP
// archive. Each output is written under a hidden temporary name beside its source (or in the
// Downloads folder when the source's folder takes no new file) and renamed to the first free
// name once complete, never replacing a file; a failed conversion, or quitting while one runs,
// removes the temporary file and nothing else.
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

// The "Convert to" choices for these files, in menu order: for images this machine can read,
// every target format it can write (leaving out the one file's own format when a single file
// is given), then the half-size copy when every file's own format can be written; for videos
// "MP4" (unless all are MPEG-4 already) and the 720p copy, when ffmpeg and ffprobe are
// installed; nothing for an empty list, a mix, or other files.
QList<Conversion> formats(const QStringList& paths);
// At least two files, all images this machine can read.
bool canCombine(const QStringList& paths);

// Starts the conversion; returns at once. The outputs go on `shelf` (stacked when there are
// two or more); when there are none the desktop beeps.
void run(const Conversion& conversion, const QStringList& paths, ShelfStore& shelf);
// The outputs of a conversion, produced on the calling thread. Blocking.
QStringList convert(const Conversion& conversion, const QStringList& paths);

// The single converters: the path of the file written, or empty. A video is kept only when
// ffmpeg exits 0 and ffprobe finds the output complete (isCompleteCopy).
QString convertImage(const QString& path, const QByteArray& format);
QString smallerImage(const QString& path);
QString exportVideo(const QString& path, bool smaller);
QString zip(const QStringList& paths);
QString combinePDF(const QStringList& paths);

// The ffmpeg program, or empty when it is not installed.
QString ffmpegPath();
QString ffprobePath();

// What ffprobe finds in a media file.
struct VideoProbe {
  bool hasVideo = false;
  double duration = 0;  // seconds; 0 when unknown
};
// Nothing when ffprobe is missing or cannot read the file. Blocking.
std::optional<VideoProbe> probeVideo(const QString& path);
// A converted video is kept when it has a video stream and a length within 0.5 s or 2 % of
// its source's (any length when the source's is unknown).
bool isCompleteCopy(const VideoProbe& output, const std::optional<VideoProbe>& source);

}  // namespace ShelfConverter
