#include "Media/ArtworkImages.h"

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
  static Store* const shared = new Store;
  return *shared;
}

}  // namespace

QUrl publish(const QImage& image) {
  if (image.isNull()) return {};
  Store& s = store();
  const QString id = QString::number(++s.next);
  {
    std::lock_guard lock(s.mutex);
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

QImage Provider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QImage image = find(id);
  if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty()) {
    image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  }
  if (size) *size = image.size();
  return image;
}

}  // namespace ArtworkImages
