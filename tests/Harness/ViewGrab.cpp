/*
 * Loads QML source into a window of its own, grabs what it draws and offers measurements on such
 * images. The constructor builds engine, component, root item and window in turn; if loading fails
 * it stops early with the reason in errors_, and root and window stay null. The image functions
 * convert to unpremultiplied ARGB32 before reading pixels, so that translucent colours compare by
 * their real channel values.
 */
#include "Harness/ViewGrab.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdlib>

#include "ViewsModule.h"

void ViewScene::useSoftwareRenderer() {
  // Asking again once the scene graph runs only draws a warning.
  if (QQuickWindow::graphicsApi() != QSGRendererInterface::Software) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
}

ViewScene::ViewScene(const QByteArray& qml, QSize size) : engine_(std::make_unique<QQmlEngine>()) {
  ViewsModule::addTo(*engine_);
  component_ = std::make_unique<QQmlComponent>(engine_.get());
  component_->setData(qml, QUrl(QStringLiteral("qrc:/ViewScene.qml")));
  QObject* object = component_->create();
  if (!object) {
    errors_ = component_->errorString();
    return;
  }
  root_ = qobject_cast<QQuickItem*>(object);
  if (!root_) {
    // Nothing owns the created object yet, so it has to be deleted here.
    delete object;
    errors_ = QStringLiteral("the root object is no Item");
    return;
  }
  window_ = std::make_unique<QQuickWindow>();
  window_->setColor(Qt::transparent);
  // The two parents do different jobs: the parent item places the root in the scene that gets
  // drawn, while the QObject parent makes the window delete it.
  root_->setParentItem(window_->contentItem());
  root_->setParent(window_.get());
  // QSize counts as empty when either side is zero or less, so a size with only a width given is
  // ignored as a whole.
  if (size.isEmpty()) {
    // The size the root gives itself, else its implicit size.
    const qreal width = root_->width() > 0 ? root_->width() : root_->implicitWidth();
    const qreal height = root_->height() > 0 ? root_->height() : root_->implicitHeight();
    // Rounded up so that a fractional edge is not cut off: 100.2 becomes 101.
    size = QSize(qCeil(width), qCeil(height));
  } else {
    root_->setSize(size);
  }
  // A root without any size still gets a window of one pixel.
  window_->resize(size.expandedTo(QSize(1, 1)));
  window_->show();
}

ViewScene::~ViewScene() {
  // The window goes first and takes the root item with it, because objects made from QML must not
  // outlive their engine.
  window_.reset();
  component_.reset();
  engine_.reset();
}

QObject* ViewScene::find(const QString& objectName) const {
  // Searches the root's descendants by QObject parent, at any depth; the root itself is not
  // considered.
  return root_ ? root_->findChild<QObject*>(objectName) : nullptr;
}

QImage ViewScene::grab() const {
  if (!window_) return {};
  QCoreApplication::processEvents();
  return window_->grabWindow().convertToFormat(QImage::Format_ARGB32);
}

// Grabs are compared at least 50 ms apart, so a change slower than that can pass for settled. When
// the time runs out the last grab is returned, with no sign that the picture was still moving.
QImage ViewScene::grabSettled(int ms) const {
  QElapsedTimer timer;
  timer.start();
  QImage previous = grab();
  while (timer.elapsed() < ms) {
    // Give animations a frame's time to move on before comparing again.
    QElapsedTimer frame;
    frame.start();
    while (frame.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QImage next = grab();
    if (next == previous) return next;
    previous = next;
  }
  return previous;
}

namespace ImageCheck {

void keepGrab(const QImage& image, const QString& name) {
  QString folder = qEnvironmentVariable("TAMBERLYN_KEEP_GRABS");
  if (folder.isEmpty()) folder = qEnvironmentVariable("XDG_CACHE_HOME");
  if (folder.isEmpty() || image.isNull()) return;
  QDir().mkpath(folder);
  image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

Difference compare(const QImage& a, const QImage& b, int channelTolerance) {
  Difference result;
  if (a.size() != b.size()) {
    // Sizes that differ count as a complete mismatch, which spares the loop below from reading
    // past the smaller image.
    result.differingPixels = std::max(a.width() * a.height(), b.width() * b.height());
    result.fraction = 1;
    result.largestDelta = 255;
    return result;
  }
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      // A pixel's difference is that of its worst channel, not a sum: 200, 100, 50 against 205,
      // 88, 50 at equal alpha gives 12, which is over a tolerance of 8. largestDelta also records
      // differences within the tolerance.
      const int delta = std::max(
          {std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
           std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
      result.largestDelta = std::max(result.largestDelta, delta);
      if (delta > channelTolerance) ++result.differingPixels;
    }
  }
  const int total = x.width() * x.height();
  // Two empty images have no pixels to divide by and count as equal.
  result.fraction = total ? double(result.differingPixels) / total : 0;
  return result;
}

bool similar(const QImage& a, const QImage& b, int channelTolerance, double maxFraction) {
  // With the default share of 0.005, an image of 200 by 100 may have 100 of its 20000 pixels off.
  return compare(a, b, channelTolerance).fraction <= maxFraction;
}

QColor colorAt(const QImage& image, QPoint point) {
  if (!image.rect().contains(point)) return {};
  return QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(point));
}

bool close(const QColor& a, const QColor& b, int tolerance) {
  // An invalid colour matches nothing, so a colorAt() result from outside the image fails the
  // check whatever the tolerance.
  return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= tolerance &&
         std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

namespace {

template <typename Accept>
QRect boundsWhere(const QImage& image, Accept accept) {
  const QImage x = image.convertToFormat(QImage::Format_ARGB32);
  // The edges start inside out, so the first accepted pixel sets all four. If right is still -1 at
  // the end, nothing matched and the result is a null rectangle.
  int left = x.width(), top = x.height(), right = -1, bottom = -1;
  for (int row = 0; row < x.height(); ++row) {
    const auto* line = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      if (!accept(line[col])) continue;
      left = std::min(left, col);
      right = std::max(right, col);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    }
  }
  // Both corners are inclusive: matches in columns 3 to 7 give a width of 5.
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

QRect opaqueBounds(const QImage& image, int minAlpha) {
  // The threshold leaves out faint pixels, such as the outermost rim of a soft shadow, which would
  // otherwise widen the bounds.
  return boundsWhere(image, [&](QRgb pixel) { return qAlpha(pixel) >= minAlpha; });
}

QRect boundsOf(const QImage& image, const QColor& color, int tolerance) {
  return boundsWhere(image,
                     [&](QRgb pixel) { return close(QColor::fromRgba(pixel), color, tolerance); });
}

// Applies the same colour test as boundsOf, but counts the matches, so scattered pixels and a
// solid block of equal number give the same result.
int countOf(const QImage& image, const QColor& color, int tolerance) {
  const QImage x = image.convertToFormat(QImage::Format_ARGB32);
  int count = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* line = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      if (close(QColor::fromRgba(line[col]), color, tolerance)) ++count;
    }
  }
  return count;
}

}  // namespace ImageCheck
