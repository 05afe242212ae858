#include "Notch/QuickIslandSurface.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include "Notch/NotchViewModel.h"
#include "Support/ViewsModule.h"

Q_LOGGING_CATEGORY(lcIsland, "tamberlyn.island")

namespace {

const QUrl kRootView(QStringLiteral("qrc:/Tamberlyn/Notch/Views/NotchRootView.qml"));

bool takesText(const QQuickItem* item) {
  return item && (item->flags() & QQuickItem::ItemAcceptsInputMethod);
}

// The deepest visible item under `point` (in `item`'s coordinates).
QQuickItem* deepestItemAt(QQuickItem* item, const QPointF& point) {
  QQuickItem* child = item->childAt(point.x(), point.y());
  if (!child) return item;
  return deepestItemAt(child, item->mapToItem(child, point));
}

}  // namespace

QQmlEngine& QuickIslandSurface::engine() {
  static QQmlEngine* const shared = [] {
    auto* engine = new QQmlEngine(QCoreApplication::instance());
    ViewsModule::addTo(*engine);
    return engine;
  }();
  return *shared;
}

QuickIslandSurface::QuickIslandSurface(NotchViewModel& model)
    : window_(std::make_unique<QQuickWindow>()) {
  window_->setFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                    Qt::WindowDoesNotAcceptFocus);
  window_->setTitle(QStringLiteral("Tamberlyn"));
  QSurfaceFormat format = window_->format();
  format.setAlphaBufferSize(8);
  window_->setFormat(format);
  window_->setColor(Qt::transparent);
  window_->resize(kWidth, kHeight);

  QQmlComponent component(&engine(), kRootView);
  std::unique_ptr<QObject> object(component.createWithInitialProperties(
      {{QStringLiteral("model"), QVariant::fromValue(&model)}}));
  root_.reset(qobject_cast<QQuickItem*>(object.get()));
  if (!root_) {
    qCWarning(lcIsland) << "Tamberlyn: the island's view did not load:" << component.errorString();
    return;
  }
  object.release();
  root_->setParentItem(window_->contentItem());
}

QuickIslandSurface::~QuickIslandSurface() {
  // The view goes before its window.
  root_.reset();
}

void QuickIslandSurface::place(const QRectF& frame, QScreen* screen) {
  if (screen && window_->screen() != screen) window_->setScreen(screen);
  window_->setGeometry(frame.toAlignedRect());
}

void QuickIslandSurface::setInputRegion(const QRegion& region) {
  // The window's shape in its own coordinates. Qt's mask is the X11 bounding shape, which
  // also limits input to it.
  window_->setMask(region.translated(-window_->position()));
}

void QuickIslandSurface::setVisibleShape(const QRegion&) {
  // The mask set for input already limits what is drawn.
}

void QuickIslandSurface::orderFront() {
  window_->show();
  window_->raise();
}

void QuickIslandSurface::orderOut() { window_->hide(); }

bool QuickIslandSurface::isKey() const { return window_->isActive(); }

void QuickIslandSurface::resignKey() {
  // Qt cannot hand the focus to another application's window; dropping the text focus is
  // what stops typing from reaching the island.
  clearTextFocus();
}

bool QuickIslandSurface::hasTextFocus() const { return takesText(window_->activeFocusItem()); }

bool QuickIslandSurface::isTextInputAt(const QPointF& globalPosition) const {
  QQuickItem* content = window_->contentItem();
  QQuickItem* item = deepestItemAt(content, window_->mapFromGlobal(globalPosition));
  return takesText(item) || takesText(item->parentItem());
}

void QuickIslandSurface::clearTextFocus() {
  if (hasTextFocus()) window_->contentItem()->forceActiveFocus();
}

QWindow* QuickIslandSurface::window() const { return window_.get(); }
