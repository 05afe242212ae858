/*
 * Keeps the latest published images in a short locked queue and serves them to QML by number,
 * either as they are or cropped to a rounded square. publish() stores an image and returns its
 * address; requestImage() splits such an id, looks it up through find() and shapes the result. An
 * id whose image has been dropped yields a null image.
 */
#include "Media/ArtworkImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrlQuery>
#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

namespace ArtworkImages {

namespace {

constexpr size_t kKept = 4;

struct Store {
  std::mutex mutex;
  std::deque<std::pair<QString, QImage>> images;  // newest last; guarded by mutex
  quint64 next = 0;                               // main thread
};

Store& store() {
  // Never destroyed, so a loader thread still reading while the process exits finds a valid mutex.
  static Store* const shared = new Store;
  return *shared;
}

}  // namespace

QUrl publish(const QImage& image) {
  if (image.isNull()) return {};
  Store& s = store();
  // Numbers are not reused, so an address QML has cached cannot come to mean another image.
  const QString id = QString::number(++s.next);
  {
    std::lock_guard lock(s.mutex);
    // After a fifth image, 1 is dropped and 2 to 5 remain.
    s.images.emplace_back(id, image);
    while (s.images.size() > kKept) s.images.pop_front();
  }
  return QUrl(QStringLiteral("image://%1/%2").arg(QLatin1String(kProviderName), id));
}

QImage find(const QString& id) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  for (const auto& [key, image] : s.images) {
    if (key == id) return image;
  }
  return {};
}

QImage roundedSquare(const QImage& image, int side, double cornerFraction) {
  if (image.isNull()) return {};
  if (side <= 0) side = std::min(image.width(), image.height());
  const QImage filled =
      image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double radius = std::clamp(cornerFraction, 0.0, 0.5) * side;
  QPainterPath corners;
  corners.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
  painter.setClipPath(corners);
  // Centres the overhang: 300 × 200 at side 100 becomes 150 × 100, drawn at x = -25.
  painter.drawImage(QPointF((side - filled.width()) / 2.0, (side - filled.height()) / 2.0), filled);
  return result;
}

QImage Provider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const qsizetype queryAt = id.indexOf(u'?');
  // Without a query queryAt is -1, and left(-1) returns the whole id.
  QImage image = find(id.left(queryAt));
  const bool wanted = requestedSize.isValid() && !requestedSize.isEmpty();
  if (!image.isNull() && queryAt >= 0) {
    bool isNumber = false;
    const double corner =
        QUrlQuery(id.mid(queryAt + 1)).queryItemValue(QStringLiteral("corner")).toDouble(&isNumber);
    const int side = wanted ? std::max(requestedSize.width(), requestedSize.height()) : 0;
    image = roundedSquare(image, side, isNumber ? corner : 0);
  } else if (!image.isNull() && wanted) {
    image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  }
  if (size) *size = image.size();
  return image;
}

}  // namespace ArtworkImages
