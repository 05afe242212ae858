#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QUrl>

// The album artworks the views show, handed to QML as "image://artwork/<n>" addresses. The
// store keeps only the few most recent images (what the islands and the card show now and
// just before), so it stays small however many tracks go by. "image://artwork/<n>?corner=<f>"
// serves the image cropped to a square with its corners rounded to f times its side, with
// transparent corners: drawn that way, rounded artwork needs no mask from the renderer.
//
// publish() is main-thread only; the provider reads from Qt Quick's loader threads, under the
// store's lock.
namespace ArtworkImages {

inline constexpr char kProviderName[] = "artwork";

// Stores `image` and returns its address; an empty address for a null image.
QUrl publish(const QImage& image);
// The stored image of an address's id, or a null image.
QImage find(const QString& id);
// `image` cropped about its centre to a `side` × `side` square (`side` of 0: its shorter side)
// with corners of `cornerFraction` × side, transparent outside them; a null image for a null
// one.
QImage roundedSquare(const QImage& image, int side, double cornerFraction);

// Serves the stored images to an engine (see ViewsModule::addTo).
class Provider : public QQuickImageProvider {
 public:
  Provider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace ArtworkImages
