/*
 * Paints the picture of one shelf file and has it made in the background. A new path, or a window
 * with another pixel ratio, runs reload(), which puts up the themed icon at once and queues
 * makeThumbnail() on a small thread pool. The result is posted back to the main thread and taken
 * only while its request number is still the latest. paint() works from the images kept in the
 * members, so a change of card or tilt needs just a repaint. Where no thumbnail can be made, a
 * null image comes back through the helpers and the icon stays.
 */
#include "Shelf/ShelfThumbnail.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include "Platform/ProcessRunner.h"
#include "Runtime/MainThread.h"
#include "Shelf/ShelfConverter.h"

namespace {

// In logical points, multiplied by the pixel ratio in reload(): a ratio of 2 asks for 104 pixels,
// one of 1.25 for 65.
constexpr int kRequestPoints = 52;
constexpr int kMaxSourceSide = 20000;    // images larger than this are not decoded
constexpr int kAllocationLimitMb = 256;  // nor those that would take more memory
constexpr std::chrono::seconds kProgramTimeout{10};

// At most two threads, so a shelf full of new files never has more than two decoders or outside
// programs running for it. The pool is made on first use as a child of the application object,
// which therefore has to exist by then.
QThreadPool& pool() {
  static QThreadPool* const shared = [] {
    auto* p = new QThreadPool(QCoreApplication::instance());
    p->setMaxThreadCount(2);
    return p;
  }();
  return *shared;
}

// A freedesktop cache entry that is still current for the file.
QImage cachedThumbnail(const QString& path) {
  // Cache entries are named by the MD5 of the file's encoded URI. A URI spelt differently from the
  // one the entry was made with gives another hash and simply misses.
  const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
  const QString hash =
      QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const qint64 mtime = QFileInfo(path).lastModified().toSecsSinceEpoch();
  // The bigger size is tried first, so that the picture is more likely to be scaled down than up.
  // It is returned in its own size; paint() fits it.
  for (const char* size : {"large", "normal"}) {
    QImageReader reader(
        QStringLiteral("%1/thumbnails/%2/%3.png").arg(cache, QLatin1String(size), hash));
    if (!reader.canRead()) continue;
    const QImage image = reader.read();
    // The entry records, in whole seconds, the modification time of the file it was made from.
    // When the file has changed since, the times differ and the next size is tried.
    if (!image.isNull() && image.text(QStringLiteral("Thumb::MTime")).toLongLong() == mtime)
      return image;
  }
  return {};
}

// Reads an image to fit a square of `side` pixels. The dimensions are asked for before decoding,
// so an oversized picture is turned away without its pixels being read. A quarter turn from the
// orientation tag still fits, as the box is square: 4000 × 3000 at side 104 is read as 104 × 78
// and comes out as 78 × 104.
QImage scaledImage(const QString& path, int side) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  reader.setAllocationLimit(kAllocationLimitMb);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxSourceSide || size.height() > kMaxSourceSide) return {};
  // Pictures are only made smaller here: one of 40 × 30 keeps its size.
  const QSize fitted = size.width() > side || size.height() > side
                           ? size.scaled(side, side, Qt::KeepAspectRatio)
                           : size;
  // A picture of palette indices or single bits is read whole and scaled as colours: the
  // reader's own scaled read of a 1-bit palette picture gives noise.
  const QImage::Format stored = reader.imageFormat();
  if (stored == QImage::Format_Mono || stored == QImage::Format_MonoLSB ||
      stored == QImage::Format_Indexed8) {
    const QImage whole = reader.read();
    if (whole.isNull() || fitted == size) return whole;
    // Converted first, because smooth scaling has to blend colours, not palette indices. `fitted`
    // already has the right proportions, so the aspect ratio need not be kept again.
    return whole.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  if (fitted != size) reader.setScaledSize(fitted);
  return reader.read();
}

// Runs a program that writes one PNG into a temporary folder; the image, or null.
QImage programImage(const QString& program,
                    const std::function<std::vector<std::string>(const QString&)>& arguments,
                    const QString& outputName) {
  // findExecutable() gives an empty path for a program that is not installed; no thumbnail is made
  // then.
  if (program.isEmpty()) return {};
  // Each call has its own folder, so two runs writing the same output name do not meet. The folder
  // is deleted on return, so the picture must be read into memory before that.
  QTemporaryDir folder;
  if (!folder.isValid()) return {};
  const auto result = ProcessRunner::run({.executable = QFile::encodeName(program).toStdString(),
                                          .arguments = arguments(folder.path()),
                                          .environment = ProcessRunner::currentEnvironment(),
                                          .timeout = kProgramTimeout});
  if (result.status != ProcessRunner::Result::Status::exited) return {};
  QImageReader reader(folder.filePath(outputName));
  reader.setAllocationLimit(kAllocationLimitMb);
  return reader.read();
}

// pdftoppm scales the page's longer side to the size asked for and rounds the shorter one up
// to whole pixels, leaving the last, partly covered line of pixels unpainted: white beside the
// page. That line is cut off; it holds at most a pixel of the page.
QImage withoutUnpaintedEdge(const QImage& page) {
  // A page of 612 × 792 at side 104 becomes 81 × 104, since 80.4 is rounded up, and is cut to 80 ×
  // 104. Square pages and null images pass through unchanged, and a side of one pixel is kept so
  // that the result is never empty.
  if (page.width() < page.height() && page.width() > 1)
    return page.copy(0, 0, page.width() - 1, page.height());
  if (page.height() < page.width() && page.height() > 1)
    return page.copy(0, 0, page.width(), page.height() - 1);
  return page;
}

// Asks for the type's own icon first, then for the generic one of its family. It goes through
// QPixmap, so it belongs on the main thread; reload() calls it before handing over to the pool.
QImage themedIcon(const QString& path, int side) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) return {};
  // `side` counts device pixels already.
  return icon.pixmap(QSize(side, side), 1.0).toImage();
}

// The pixel ratio the item is drawn at: its window's once it has one.
qreal screenScale(const QQuickItem& item) {
  // An item without a window yet gets an estimate from the primary screen; itemChange() has the
  // pictures made again if the window then asks for another size.
  if (item.window()) return qMax<qreal>(1, item.window()->effectiveDevicePixelRatio());
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qMax<qreal>(1, screen->devicePixelRatio()) : 2;
}

// Saving and restoring the painter keeps the clip from cutting what is drawn next, such as the
// card's border. A null `source` means the whole image.
void drawRounded(QPainter* painter, const QRectF& rect, qreal radius, const QImage& image,
                 const QRectF& source = {}) {
  QPainterPath clip;
  clip.addRoundedRect(rect, radius, radius);
  painter->save();
  painter->setClipPath(clip);
  painter->drawImage(rect, image, source.isNull() ? QRectF(image.rect()) : source);
  painter->restore();
}

}  // namespace

ShelfThumbnail::ShelfThumbnail(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

ShelfThumbnail::~ShelfThumbnail() = default;

// Listeners to pathChanged still see the previous file's picture state; pictureChanged follows
// from reload() once the new state is in place.
void ShelfThumbnail::setPath(const QString& path) {
  if (path == path_) return;
  path_ = path;
  Q_EMIT pathChanged();
  reload();
}

void ShelfThumbnail::setCard(bool card) {
  if (card == card_) return;
  card_ = card;
  Q_EMIT cardChanged();
  update();
}

void ShelfThumbnail::setTilt(qreal tilt) {
  if (tilt == tilt_) return;
  tilt_ = tilt;
  Q_EMIT tiltChanged();
  update();
}

// Uses only its arguments and no item, so pool threads can run it while the UI goes on. Types
// other than images, PDF and video give a null image.
QImage ShelfThumbnail::makeThumbnail(const QString& path, int side) {
  if (QImage cached = cachedThumbnail(path); !cached.isNull()) return cached;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  const QString name = type.name();
  if (name.startsWith(QLatin1String("image/"))) return scaledImage(path, side);
  const std::string source = QFile::encodeName(path).toStdString();
  const std::string scale = std::to_string(side);
  if (type.inherits(QStringLiteral("application/pdf"))) {
    return withoutUnpaintedEdge(programImage(
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
        [&](const QString& folder) {
          // With -singlefile the program adds just ".png" to the given prefix and no page number,
          // so the result is sure to be called page.png.
          return std::vector<std::string>{
              "-f",          "1",
              "-l",          "1",
              "-singlefile", "-png",
              "-scale-to",   scale,
              source,        QFile::encodeName(folder + QStringLiteral("/page")).toStdString()};
        },
        QStringLiteral("page.png")));
  }
  if (name.startsWith(QLatin1String("video/"))) {
    return programImage(
        ShelfConverter::ffmpegPath(),
        [&](const QString& folder) {
          // -nostdin keeps ffmpeg from reading the application's standard input. The scale filter
          // fits the frame into the square: 1600 × 800 at side 104 becomes 104 × 52.
          return std::vector<std::string>{
              "-hide_banner",
              "-loglevel",
              "error",
              "-nostdin",
              "-i",
              source,
              "-frames:v",
              "1",
              "-vf",
              "scale=w=" + scale + ":h=" + scale + ":force_original_aspect_ratio=decrease",
              QFile::encodeName(folder + QStringLiteral("/frame.png")).toStdString()};
        },
        QStringLiteral("frame.png"));
  }
  return {};
}

void ShelfThumbnail::reload() {
  // Raised before anything else, also when the file turns out to be missing, so that a result
  // still on its way for the previous path is dropped.
  const quint64 request = ++request_;
  thumbnail_ = QImage();
  icon_ = QImage();
  missing_ = path_.isEmpty() || !QFileInfo::exists(path_);
  const int side = qRound(kRequestPoints * screenScale(*this));
  requestedSide_ = side;
  if (!missing_) icon_ = themedIcon(path_, side);
  Q_EMIT pictureChanged();
  update();
  if (missing_) return;
  // The item may be destroyed while the pool works. The worker only passes this pointer on; it is
  // followed on the main thread alone, and the path is copied for the same reason.
  QPointer<ShelfThumbnail> self(this);
  const QString path = path_;
  pool().start([self, request, path, side] {
    const QImage image = makeThumbnail(path, side);
    if (image.isNull()) return;
    postToMain([self, request, image] {
      // Runs on the main thread, as reload() does, so nothing can change between this check and
      // the lines after it. If request 5 has begun, the picture of request 4 ends here.
      if (!self || self->request_ != request) return;
      self->thumbnail_ = image;
      Q_EMIT self->pictureChanged();
      self->update();
    });
  });
}

void ShelfThumbnail::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  // Shown on a screen of another scale: the pictures are made again for its pixels.
  if ((change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) && window() &&
      !path_.isEmpty() && qRound(kRequestPoints * screenScale(*this)) != requestedSide_) {
    reload();
  }
}

void ShelfThumbnail::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF whole(0, 0, width(), height());
  if (card_) {
    // Moving the origin to the centre, turning and moving it back makes the card turn about its
    // middle instead of its top left corner.
    if (tilt_ != 0) {
      painter->translate(whole.center());
      painter->rotate(tilt_);
      painter->translate(-whole.center());
    }
    // The card sits kCardMargin inside the item, which leaves room for its shadow.
    const QRectF bounds = whole.adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
    // Two translucent layers, the larger first, make the shadow fade outwards: about 0.12 where
    // one lies alone and 0.22 where both overlap. The radius grows with the layer so that the
    // corners stay parallel.
    for (int i = 2; i >= 1; --i) {
      QPainterPath shadow;
      shadow.addRoundedRect(bounds.translated(0, 1).adjusted(-i, -i, i, i), 7 + i, 7 + i);
      painter->fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.35 / 3));
    }
    QPainterPath shape;
    shape.addRoundedRect(bounds, 7, 7);
    painter->fillPath(shape, QColor::fromRgbF(0.16, 0.16, 0.16));
    if (!thumbnail_.isNull()) {
      // Filled: the picture is cropped to the square.
      const QSizeF crop = QSizeF(bounds.size()).scaled(thumbnail_.size(), Qt::KeepAspectRatio);
      // Takes the largest centred part with the card's proportions: on a square card, a picture of
      // 104 × 78 gives 78 × 78 starting at x = 13.
      const QRectF source(QPointF((thumbnail_.width() - crop.width()) / 2,
                                  (thumbnail_.height() - crop.height()) / 2),
                          crop);
      drawRounded(painter, bounds, 7, thumbnail_, source);
    } else if (!icon_.isNull()) {
      const QRectF inner = bounds.adjusted(5, 5, -5, -5);
      QSizeF fit = QSizeF(icon_.size()).scaled(inner.size(), Qt::KeepAspectRatio);
      painter->drawImage(QRectF(inner.center() - QPointF(fit.width() / 2, fit.height() / 2), fit),
                         icon_);
    }
    // Moved in by half the line's width, so that the stroke ends at the card's edge and not
    // outside it.
    painter->setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18), 0.5));
    painter->drawRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), 7, 7);
    return;
  }
  const QRectF& bounds = whole;
  const QImage& picture = thumbnail_.isNull() ? icon_ : thumbnail_;
  if (picture.isNull()) return;
  // Small pictures are enlarged too: 40 × 30 in an item of 52 × 52 is drawn at 52 × 39, centred.
  const QSizeF fit = QSizeF(picture.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
  const QRectF target(bounds.center() - QPointF(fit.width() / 2, fit.height() / 2), fit);
  if (thumbnail_.isNull()) {
    painter->drawImage(target, picture);
    return;
  }
  // A soft shadow below the fitted picture, then the picture with rounded corners.
  for (int i = 3; i >= 1; --i) {
    QPainterPath shadow;
    shadow.addRoundedRect(target.translated(0, 1).adjusted(-i, -i, i, i), 6 + i, 6 + i);
    painter->fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.35 / 4));
  }
  drawRounded(painter, target, 6, picture);
}
