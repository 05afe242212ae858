/*
 * Picks resource names from a device's product and colour IDs and fetches the images through a
 * replaceable lookup. Earbud products get two pictures painted onto one canvas. Single and
 * composed images share one cache, which keeps only successes, so a failed name reaches the lookup
 * again.
 */
#include "System/DeviceArtwork.h"

#include <QHash>
#include <QPainter>
#include <algorithm>

namespace {

// How far the right bud sits into the left one: it covers the left picture's right 22 %.
constexpr double kRightBudOffset = 0.78;

struct Store {
  DeviceArtwork::ResourceLookup lookup;
  QHash<QString, QImage> cache;
};

Store& store() {
  // Never deleted, so no cached image is destroyed during static teardown at exit.
  static Store* const instance = new Store;
  return *instance;
}

QImage named(const QString& name) {
  if (name.isEmpty()) return {};
  Store& s = store();
  if (const auto cached = s.cache.constFind(name); cached != s.cache.constEnd()) return *cached;
  const QImage image = s.lookup ? s.lookup(name) : QImage();
  if (image.isNull()) {
    s.cache.remove(name);
  } else {
    s.cache.insert(name, image);
  }
  return image;
}

QImage pair(const QString& left, const QString& right) {
  const QString key = left + QLatin1Char('+') + right;
  Store& s = store();
  if (const auto cached = s.cache.constFind(key); cached != s.cache.constEnd()) return *cached;
  const QImage leftImage = named(left);
  const QImage rightImage = named(right);
  // Half a pair is never shown, but the half that was found stays cached under its own name.
  if (leftImage.isNull() || rightImage.isNull()) return {};
  // Two pictures 100 wide give a canvas of 178, with the right one starting at 78.
  const int width = leftImage.width() + int(std::lround(kRightBudOffset * rightImage.width()));
  const int height = std::max(leftImage.height(), rightImage.height());
  QImage composed(width, height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels.
  composed.fill(Qt::transparent);
  QPainter painter(&composed);
  // Both buds stand on the bottom edge.
  painter.drawImage(QPoint(0, height - leftImage.height()), leftImage);
  painter.drawImage(
      QPoint(int(std::lround(kRightBudOffset * leftImage.width())), height - rightImage.height()),
      rightImage);
  // Ending first lets the cache and the caller share the pixels.
  painter.end();
  s.cache.insert(key, composed);
  return composed;
}

}  // namespace

namespace DeviceArtwork {

QImage image(const BluetoothAudioDevice& device) {
  if (!device.productID) return {};
  switch (*device.productID) {
    case 0x200E:
    case 0x2014:
    case 0x2024:
    case 0x2027:
      return pair(QStringLiteral("B788_airpod_left"), QStringLiteral("B788_airpod_right"));
    case 0x200A:
    case 0x201F: {
      if (device.colorID) {
        const QImage coloured = named(QStringLiteral("B515d-") + QString::number(*device.colorID));
        // A colour without its own picture falls through to the default one.
        if (!coloured.isNull()) return coloured;
      }
      return named(QStringLiteral("B515d-Default"));
    }
    default:
      return {};
  }
}

void setResourceLookup(ResourceLookup lookup) {
  store().lookup = std::move(lookup);
  // Otherwise images from the former lookup would still be returned.
  store().cache.clear();
}

}  // namespace DeviceArtwork
