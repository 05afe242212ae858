/*
 * Loads a QML snippet into a real window, reads rendered frames back as images and measures their
 * pixels. The constructor creates the root item first and the window last, so a failed load
 * records a test failure and leaves window_ null, and grab() then returns an empty image.
 * grabUntil takes a new grab for each check, while the static helpers work on any image they are
 * passed.
 */
#include "ClosedGrab.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSGRendererInterface>

#include "Harness/EventLoopWait.h"
#include "ViewsModule.h"

const QColor ClosedGrab::kBackdrop(128, 128, 128);

namespace {

// Qt wants the graphics API chosen before the first QQuickWindow is made, so the constructor calls
// this first; the static initializer runs once per process.
void useSoftwareRenderer() {
  static const bool once = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
  }();
  (void)once;
}

bool near(QRgb pixel, QColor color, int tolerance) {
  return std::abs(qRed(pixel) - color.red()) <= tolerance &&
         std::abs(qGreen(pixel) - color.green()) <= tolerance &&
         std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

}  // namespace

ClosedGrab::ClosedGrab(const QString& qml, const QVariantMap& properties) {
  useSoftwareRenderer();
  ViewsModule::addTo(engine_);
  QQmlComponent component(&engine_);
  component.setData(qml.toUtf8(), QUrl("qrc:/ClosedGrab.qml"));
  if (!component.isReady()) {
    ADD_FAILURE() << component.errorString().toStdString();
    return;
  }
  QObject* object = component.createWithInitialProperties(properties);
  if (!object) {
    ADD_FAILURE() << component.errorString().toStdString();
    return;
  }
  root_ = qobject_cast<QQuickItem*>(object);
  if (!root_) {
    delete object;
    ADD_FAILURE() << "the component's root is not an Item";
    return;
  }
  window_ = std::make_unique<QQuickWindow>();
  window_->setColor(kBackdrop);
  window_->resize(int(root_->width()), int(root_->height()));
  root_->setParentItem(window_->contentItem());
  // setParentItem only places the item in the scene; this QObject parent is what makes the window
  // delete it.
  root_->setParent(window_.get());
  window_->show();
}

ClosedGrab::~ClosedGrab() { window_.reset(); }

QImage ClosedGrab::grab() {
  if (!window_) return {};
  return window_->grabWindow().convertToFormat(QImage::Format_ARGB32);
}

bool ClosedGrab::grabUntil(const std::function<bool(const QImage&)>& check, int ms) {
  return waitUntil([&] { return check(grab()); }, ms);
}

QRect ClosedGrab::contentBox(const QImage& image, QRect within) {
  if (within.isNull()) within = image.rect();
  within &= image.rect();
  // The box starts inverted, so the first differing pixel sets all four sides, and right stays -1
  // when none differs.
  int left = within.right() + 1, top = within.bottom() + 1, right = -1, bottom = -1;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      // With a tolerance of 12, a pixel whose channels all lie in 116 to 140 counts as backdrop.
      if (near(image.pixel(x, y), kBackdrop, 12)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

int ClosedGrab::countNear(const QImage& image, QRect area, QColor color, int tolerance) {
  area &= image.rect();
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (near(image.pixel(x, y), color, tolerance)) ++count;
    }
  }
  return count;
}

void ClosedGrab::keep(const QImage& image, const QString& name) {
  const QString folder = qEnvironmentVariable("TAMBERLYN_KEEP_GRABS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  image.save(QStringLiteral("%1/%2.png").arg(folder, name));
}
