/*
 * Loads one QML view into a window of its own, lets its layout settle and turns it into an image
 * that tests can measure. The constructor builds engine, window and view in that order, and the
 * destructor takes them down in reverse. A failed load leaves the root null and a message in its
 * place, so grabbing needs a successful load first. The static searches walk the live item tree,
 * while the pixel checks read the image of the last grab and see later changes only after another
 * one.
 */
#include "AgentViewGrab.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QQmlComponent>
#include <QSGRendererInterface>
#include <QTest>
#include <cmath>

#include "Harness/ViewGrab.h"
#include "ViewsModule.h"

namespace {

// The graphics API has to be chosen before the first window sets up its scene graph; the static
// makes repeated calls harmless.
void useSoftwareRenderer() {
  static const bool once = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
  }();
  (void)once;
}

}  // namespace

AgentViewGrab::AgentViewGrab(const QString& path, const QVariantMap& properties, int width) {
  useSoftwareRenderer();
  engine_ = std::make_unique<QQmlEngine>();
  ViewsModule::addTo(*engine_);
  window_ = std::make_unique<QQuickWindow>();
  window_->setColor(Qt::black);
  QQmlComponent component(engine_.get(), QUrl(QStringLiteral("qrc:/Tamberlyn/") + path));
  if (!component.isReady()) {
    errors_ = component.errorString();
    return;
  }
  // The properties are set before the view's creation completes, so its required properties and
  // first bindings already have them.
  QObject* object = component.createWithInitialProperties(properties);
  if (!object) {
    errors_ = component.errorString();
    return;
  }
  root_ = qobject_cast<QQuickItem*>(object);
  if (!root_) {
    delete object;
    errors_ = QStringLiteral("not an item");
    return;
  }
  root_->setParentItem(window_->contentItem());
  // Keeps the QML engine from collecting the view, which the destructor deletes itself.
  QQmlEngine::setObjectOwnership(root_, QQmlEngine::CppOwnership);
  root_->setParent(window_->contentItem());
  root_->setWidth(width);
  // Rounded up so that no partial row is cut, and at least 1 for a view with no implicit height:
  // 120.2 gives 121.
  window_->resize(width, std::max(1, int(std::ceil(root_->implicitHeight()))));
  // Keep the pointer off the views: hovering changes what a row shows.
  QCursor::setPos(QPoint(-1000, -1000));
  window_->show();
  if (!QTest::qWaitForWindowExposed(window_.get(), 10000)) errors_ = QStringLiteral("not exposed");
}

AgentViewGrab::~AgentViewGrab() {
  // The view goes before its window, as the island's does, and so do the items it leaves to
  // deferred deletion (a list's delegates): deleted after the window, they would still reach
  // into its input handling and scene graph, which are gone by then.
  delete root_;
  root_ = nullptr;
  // No event loop need run again before the window goes, so the pending deletions are carried out
  // here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  window_.reset();
  engine_.reset();
}

QImage AgentViewGrab::grab() {
  // Settle: heights depend on text layout, which may need a few passes of polishing.
  for (int pass = 0; pass < 5; ++pass) {
    QCoreApplication::processEvents();
    const int height = std::max(1, int(std::ceil(root_->implicitHeight())));
    // A new height can change the layout and with it the implicit height, hence the measuring anew
    // in each pass.
    root_->setHeight(height);
    if (window_->height() != height) window_->resize(window_->width(), height);
    QTest::qWait(20);
  }
  image_ = window_->grabWindow().convertToFormat(QImage::Format_ARGB32);
  return image_;
}

void AgentViewGrab::save(const QString& name) const {
  ImageCheck::keepGrab(image_, QStringLiteral("agentviews-") + name);
}

// Tests the descendants but not the starting item itself, a parent before its children. Items
// without the property give an invalid value and are passed over.
QList<QQuickItem*> AgentViewGrab::itemsWith(QQuickItem* from, const char* property,
                                            const QVariant& value) {
  QList<QQuickItem*> found;
  if (!from) return found;
  for (QQuickItem* child : from->childItems()) {
    const QVariant v = child->property(property);
    if (v.isValid() && v == value) found.append(child);
    found.append(itemsWith(child, property, value));
  }
  return found;
}

// Prefers a visible match but falls back to a hidden one, so a result alone does not prove that
// the text shows.
QQuickItem* AgentViewGrab::textItem(QQuickItem* from, const QString& text) {
  const auto items = itemsWith(from, "text", text);
  for (QQuickItem* item : items) {
    if (item->isVisible()) return item;
  }
  return items.isEmpty() ? nullptr : items.front();
}

QQuickItem* AgentViewGrab::button(QQuickItem* from, const QString& title) {
  for (QQuickItem* item : itemsWith(from, "text", title)) {
    // The "kind" property tells a button from a plain text with the same title, such as its own
    // label.
    if (item->property("kind").isValid() && item->isVisible()) return item;
  }
  return nullptr;
}

int AgentViewGrab::visibleButtons(QQuickItem* from, const QString& title) {
  int count = 0;
  for (QQuickItem* item : itemsWith(from, "text", title)) {
    if (item->property("kind").isValid() && item->isVisible()) ++count;
  }
  return count;
}

QRect AgentViewGrab::rectIn(const QQuickItem* item) {
  // Rounded outwards to whole pixels: x 10.4 with width 20.2 covers 10 up to 31, so the width is
  // 21.
  const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  return r.toAlignedRect();
}

QRect AgentViewGrab::boxOf(const QRect& area, const std::function<bool(QColor)>& matches) const {
  QRect box;
  // Clipped to the image, so an area outside it, or a call before the first grab, gives an empty
  // box.
  const QRect bounded = area.intersected(image_.rect());
  for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
    for (int x = bounded.left(); x <= bounded.right(); ++x) {
      // Grows by single pixels: matches at (3, 4) and (7, 5) give a box at (3, 4), 5 wide and 2
      // high.
      if (matches(image_.pixelColor(x, y))) box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

// The green limit keeps pure red out, the gap between red and blue keeps greys out: (255, 149, 0)
// passes, (200, 200, 200) does not.
bool isOrangeish(QColor c) { return c.red() > 150 && c.red() - c.blue() > 80 && c.green() > 60; }
bool isGreenish(QColor c) {
  // Green must lead red by more than it leads blue, which shuts out yellow: (255, 214, 10) fails,
  // (48, 209, 88) passes.
  return c.green() > 120 && c.green() - c.red() > 60 && c.green() - c.blue() > 30;
}
bool isBright(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
