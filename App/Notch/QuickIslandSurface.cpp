#include "Notch/QuickIslandSurface.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include "Notch/IslandViews.h"
#include "Notch/NotchViewModel.h"
#include "Platform/CompositorPresence.h"
#include "Platform/IslandWindowHints.h"
#include "ViewsModule.h"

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

// Whether the desktop blends translucent windows; one watcher for every island.
CompositorPresence& compositor() {
  static CompositorPresence* const shared = new CompositorPresence(QCoreApplication::instance());
  return *shared;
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

QuickIslandSurface::QuickIslandSurface(NotchViewModel& model, std::unique_ptr<IslandViews> views)
    : views_(std::move(views)), window_(std::make_unique<QQuickWindow>()) {
  window_->setFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                    Qt::WindowDoesNotAcceptFocus);
  window_->setTitle(QStringLiteral("Tamberlyn"));
  QSurfaceFormat format = window_->format();
  format.setAlphaBufferSize(8);
  window_->setFormat(format);
  window_->setColor(Qt::transparent);
  window_->resize(kWidth, kHeight);
  // Kept out of the task bar and the window switcher, on every workspace, above the rest.
  // This makes the native window, so the translucent format must be chosen before.
  IslandWindowHints::apply(window_.get());
  QObject::connect(&compositor(), &CompositorPresence::activeChanged, window_.get(),
                   [this] { applyVisibleShape(); });

  QQmlComponent component(&engine(), kRootView);
  std::unique_ptr<QObject> object(component.createWithInitialProperties(
      {{QStringLiteral("model"), QVariant::fromValue(&model)},
       {QStringLiteral("views"), QVariant::fromValue(views_.get())}}));
  root_.reset(qobject_cast<QQuickItem*>(object.get()));
  if (!root_) {
    qCWarning(lcIsland) << "Tamberlyn: the island's view did not load:" << component.errorString();
    return;
  }
  object.release();
  root_->setParentItem(window_->contentItem());
}

QuickIslandSurface::QuickIslandSurface(NotchViewModel& model) : QuickIslandSurface(model, nullptr) {}

QuickIslandSurface::~QuickIslandSurface() {
  // The view goes before its window.
  root_.reset();
}

void QuickIslandSurface::place(const QRectF& frame, QScreen* screen) {
  if (screen && window_->screen() != screen) window_->setScreen(screen);
  // The regions are kept in the window's own coordinates, which do not move with it.
  window_->setGeometry(frame.toAlignedRect());
}

void QuickIslandSurface::setInputRegion(const QRegion& region) {
  inputRegion_ = region.translated(-window_->position());
  IslandWindowHints::setInputRegion(window_.get(), inputRegion_);
}

void QuickIslandSurface::setVisibleShape(const QRegion& region) {
  visibleShape_ = region.translated(-window_->position());
  applyVisibleShape();
}

void QuickIslandSurface::applyVisibleShape() {
  // With a compositor the transparent rest of the window is blended away and the whole
  // window may be drawn; without one it would show black, so only the island is drawn.
  IslandWindowHints::setVisibleShape(window_.get(),
                                     compositor().isActive() ? QRegion() : visibleShape_);
}

void QuickIslandSurface::orderFront() {
  window_->show();
  window_->raise();
}

void QuickIslandSurface::orderOut() { window_->hide(); }

bool QuickIslandSurface::isKey() const { return tookFocus_ || window_->isActive(); }

void QuickIslandSurface::makeKey() {
  if (tookFocus_) return;
  tookFocus_ = true;
  previousFocus_ = IslandWindowHints::takeFocus(window_.get());
}

void QuickIslandSurface::resignKey() {
  // Dropping the text focus stops typing from reaching the island even where the window
  // manager keeps the focus on it.
  clearTextFocus();
  if (!tookFocus_) return;
  tookFocus_ = false;
  IslandWindowHints::returnFocus(window_.get(), previousFocus_);
  previousFocus_ = 0;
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
