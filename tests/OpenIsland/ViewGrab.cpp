/*
 * Loads a QML document into a window drawn in software and reads its pixels back as an image. The
 * constructor does all the loading; on failure it returns with errors_ set, root_ null and the
 * window never shown, so errors() is to be checked before grab(). The free functions work on plain
 * images and colours and need no window.
 */
#include "ViewGrab.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdlib>

#include "Support/EventLoopWait.h"
#include "Support/ViewsModule.h"

ViewGrab::ViewGrab(const QString& qml, QSize size, const QVariantMap& properties) {
  // The software renderer needs no GPU and draws the same on every machine; it has to be
  // chosen before the first window exists.
  static const bool software = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
  }();
  (void)software;

  engine_ = std::make_unique<QQmlEngine>();
  ViewsModule::addTo(*engine_);
  window_ = std::make_unique<QQuickWindow>();
  window_->setColor(Qt::black);
  window_->resize(size);

  QQmlComponent component(engine_.get());
  component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/ViewGrab.qml")));
  if (!component.isReady()) {
    errors_ = component.errorString();
    return;
  }
  QObject* object = component.createWithInitialProperties(properties);
  root_ = qobject_cast<QQuickItem*>(object);
  if (!root_) {
    errors_ = component.errorString();
    if (errors_.isEmpty()) errors_ = QStringLiteral("the document's root is not an item");
    delete object;
    return;
  }
  // The two parents differ: the parent item puts the view in the window's scene, and the QObject
  // parent gives the content item ownership of it.
  root_->setParentItem(window_->contentItem());
  root_->setParent(window_->contentItem());
  window_->show();
  waitUntil([this] { return window_->isExposed(); }, 10000);
}

ViewGrab::~ViewGrab() {
  // The order matters: deleting the item first detaches it from the content item, and the engine
  // goes last because the item was created by it.
  delete root_;
  window_.reset();
  engine_.reset();
}

QImage ViewGrab::grab() const {
  return window_->grabWindow().convertToFormat(QImage::Format_ARGB32);
}

void ViewGrab::keep(const QImage& image, const QString& name) {
  if (qEnvironmentVariableIsEmpty("TAMBERLYN_SAVE_GRABS")) return;
  image.save(QStringLiteral("/tmp/%1.png").arg(name));
}

QRect boundingBox(const QImage& image, const std::function<bool(QColor)>& match, QRect area) {
  if (area.isNull()) area = image.rect();
  area = area.intersected(image.rect());
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (!match(image.pixelColor(x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // `right` starts at -1 and pixel columns start at 0, so it is still negative only if no pixel
  // matched.
  if (right < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}
