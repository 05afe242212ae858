#include "Notch/QuickIslandSurface.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "Notch/IndicatorGate.h"
#include "Notch/IslandViews.h"
#include "Notch/IslandWindowArea.h"
#include "Notch/NotchAnimation.h"
#include "Notch/NotchViewModel.h"
#include "Notch/WindowHoverSync.h"
#include "Platform/CompositorPresence.h"
#include "Platform/IslandWindowHints.h"
#include "Platform/KeysymKeys.h"
#include "Platform/WaylandInputLayer.h"
#include "Platform/StackingGuard.h"
#include "Platform/SwayWorkspaceWatch.h"
#include "Platform/UndrawnInputWindow.h"
#include "Platform/WindowCoverage.h"
#include "Platform/WorkspaceWatch.h"
#include "Platform/XWaylandKeyboardGrabs.h"

Q_LOGGING_CATEGORY(lcIsland, "tamberlyn.island")

namespace {

const QUrl kIslandRootView(QStringLiteral("qrc:/Tamberlyn/Notch/Views/NotchRootView.qml"));

bool takesText(const QQuickItem* item) {
  return item && (item->flags() & QQuickItem::ItemAcceptsInputMethod);
}

// The deepest visible item under `point` (in `item`'s coordinates).
QQuickItem* deepestItemAt(QQuickItem* item, const QPointF& point) {
  QQuickItem* child = item->childAt(point.x(), point.y());
  if (!child) return item;
  return deepestItemAt(child, item->mapToItem(child, point));
}

// The item a popup was opened from: the popup's parent item (for a submenu, its row in the
// menu above). A popup's item belongs to its Popup object, which holds that parent.
QQuickItem* openedFrom(const QQuickItem* popup) {
  const QObject* owner = popup->parent();
  return owner ? owner->property("parent").value<QQuickItem*>() : nullptr;
}

// The popup among `popups` whose item holds `item`; null when none does.
QQuickItem* popupHolding(QQuickItem* item, const QSet<QQuickItem*>& popups) {
  for (; item; item = item->parentItem()) {
    if (popups.contains(item)) return item;
  }
  return nullptr;
}

// Whether the desktop blends translucent windows; one watcher for every island.
CompositorPresence& compositor() {
  static CompositorPresence* const shared = new CompositorPresence(QCoreApplication::instance());
  return *shared;
}

// The longest any of the island's springs runs: a smaller window waits this long.
int settleMilliseconds() {
  static const int longest = [] {
    int result = 0;
    for (auto preset : {NotchAnimation::Preset::open, NotchAnimation::Preset::close,
                        NotchAnimation::Preset::hover, NotchAnimation::Preset::hoverOut,
                        NotchAnimation::Preset::resize, NotchAnimation::Preset::activity,
                        NotchAnimation::Preset::bubble, NotchAnimation::Preset::wing}) {
      result = std::max(result, NotchAnimation::spring(preset).settleMilliseconds());
    }
    return result;
  }();
  return longest;
}

// Put-backs within a second beyond which a window manager that insists on its own place is
// left alone for the rest of that second.
constexpr int kMaxPutBacksPerSecond = 10;

}  // namespace

QuickIslandSurface::QuickIslandSurface(QQmlEngine& engine, NotchViewModel& model,
                                       std::unique_ptr<IslandViews> views)
    : model_(model), views_(std::move(views)), window_(std::make_unique<QQuickWindow>()) {
  // A plain window type: Qt marks a tool window transient for its hidden group leader, which
  // some window managers take to move it to the first workspace.
  window_->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                    Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  window_->setTitle(QStringLiteral("Tamberlyn"));
  QSurfaceFormat format = window_->format();
  format.setAlphaBufferSize(8);
  window_->setFormat(format);
  window_->setColor(Qt::transparent);
  window_->resize(kWidth, kHeight);
  // Unmanaged, so on every workspace and out of every task list; the hints say the same to
  // whatever still reads them. This makes the native window, so the translucent format must
  // be chosen before.
  IslandWindowHints::apply(window_.get());
  // The window moves as it grows for an opening: until the frame at its new size is drawn it
  // shows the closed island where it was, not beside it.
  IslandWindowHints::keepContentsInPlace(window_.get());
  QObject::connect(&compositor(), &CompositorPresence::activeChanged, window_.get(), [this] {
    followDrawnOutline();
    applyVisibleShape();
  });
  // Without a compositor only the window's shape is shown: it follows the island's outline
  // frame by frame, from the values the frame is about to draw.
  QObject::connect(window_.get(), &QQuickWindow::afterAnimating, window_.get(),
                   [this] { followDrawnOutline(); });
  undrawnInput_ = std::make_unique<UndrawnInputWindow>();
  QObject::connect(undrawnInput_.get(), &UndrawnInputWindow::dragEntered, window_.get(),
                   [this](const QStringList& types) {
                     if (onDragEntered) onDragEntered(types);
                   });
  shrinkLater_.setSingleShot(true);
  shrinkLater_.setInterval(settleMilliseconds());
  QObject::connect(&shrinkLater_, &QTimer::timeout, window_.get(),
                   [this] { relayout(/*settled=*/true); });
  // Geometry changes arrive from the X server's configure notifications.
  for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                       &QWindow::heightChanged}) {
    QObject::connect(window_.get(), changed, window_.get(), [this] { putBack(); },
                     Qt::QueuedConnection);
  }

  // The window moves and grows under a still pointer as the island opens: its items are to
  // follow where the pointer really is, not where it was in the window before.
  new WindowHoverSync(window_.get());

  // The keyboard taken for a menu went to another window (a click on it, a workspace switch):
  // the menu is done.
  QObject::connect(window_.get(), &QWindow::activeChanged, window_.get(), [this] {
    if (!focusForPopup_) return;
    if (window_->isActive()) {
      activeForPopup_ = true;
    } else if (activeForPopup_) {
      keyboardLost(false, /*leaveFocus=*/true);
    }
  });

  // The island shows on every workspace, its menus belong to where they were opened: a switch
  // closes them. The focus is left to the window manager, which gives it to the workspace
  // shown; the window on the workspace left does not get it back.
  QObject::connect(new WorkspaceWatch(window_.get()), &WorkspaceWatch::switched, window_.get(),
                   [this] { keyboardLost(false, /*leaveFocus=*/true); });
  // sway announces its workspaces only on its own socket.
  QObject::connect(new SwayWorkspaceWatch(window_.get()), &SwayWorkspaceWatch::switched,
                   window_.get(), [this] { keyboardLost(false, /*leaveFocus=*/true); });

  QQmlComponent component(&engine, kIslandRootView);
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
  islandItem_ = root_->property("islandItem").value<QQuickItem*>();
  placeRoot();
  // The popups' layer is made with the first popup of the window. It joins the content item
  // from within its own constructor, when it cannot be told from a plain item yet: it is
  // looked for once the event loop runs again.
  QObject::connect(window_->contentItem(), &QQuickItem::childrenChanged, window_.get(),
                   [this] { watchPopups(); }, Qt::QueuedConnection);
  watchPopups();
}

QuickIslandSurface::QuickIslandSurface(QQmlEngine& engine, NotchViewModel& model)
    : QuickIslandSurface(engine, model, nullptr) {}

QuickIslandSurface::~QuickIslandSurface() {
  // The window's content item and popups report their removal while the window is destroyed:
  // nothing of that may reach back here. The view goes before its window, and the window
  // before the members its callbacks read.
  tearingDown_ = true;
  if (WaylandInputLayer* layer = WaylandInputLayer::shared()) layer->release(this);
  root_.reset();
  window_.reset();
}

void QuickIslandSurface::place(const QRectF& frame, QScreen* screen) {
  if (screen && window_->screen() != screen) window_->setScreen(screen);
  panel_ = frame.toAlignedRect();
  // A new place is taken at once, whatever size the window had.
  shrinkLater_.stop();
  frame_ = QRect();
  relayout();
}

void QuickIslandSurface::setInputRegion(const QRegion& region) {
  if (region == hitRegion_) return;
  hitRegion_ = region;
  relayout();
}

void QuickIslandSurface::setVisibleShape(const QRegion& region) {
  if (region == islandShape_) return;
  islandShape_ = region;
  relayout();
}

void QuickIslandSurface::setDrawnShape(const QRegion& region) {
  if (drawnShape_ && region == *drawnShape_) return;
  drawnShape_ = region;
  if (!frame_.isEmpty()) applyRegions();
}

std::optional<IslandSurface::Outline> QuickIslandSurface::drawnOutline() const {
  return drawnOutline_;
}

void QuickIslandSurface::followDrawnOutline() {
  if (tearingDown_ || !root_ || frame_.isEmpty()) return;
  std::optional<Outline> outline;
  const QQuickItem* island = islandItem_;
  if (island && !compositor().isActive()) {
    // On whole pixels and radii: the shape changes only when they do, and at rest it is the
    // island's resting outline exactly.
    const QRectF drawn = island->mapRectToScene(QRectF(0, 0, island->width(), island->height()))
                             .translated(frame_.topLeft());
    outline = Outline{QRectF(QPointF(std::round(drawn.left()), std::round(drawn.top())),
                             QPointF(std::round(drawn.right()), std::round(drawn.bottom()))),
                      std::round(island->property("topRadius").toDouble()),
                      std::round(island->property("bottomRadius").toDouble())};
  }
  const auto same = [](const std::optional<Outline>& a, const std::optional<Outline>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->rect == b->rect && a->topRadius == b->topRadius &&
           a->bottomRadius == b->bottomRadius;
  };
  if (same(outline, drawnOutline_)) return;
  drawnOutline_ = outline;
  if (onOutlineDrawn) onOutlineDrawn();
}

void QuickIslandSurface::setOverhang(const QRegion& region) {
  if (region == overhang_) return;
  overhang_ = region;
  relayout();
}

void QuickIslandSurface::setPopupAreas(const std::vector<QRectF>& areas) {
  popupAreas_ = areas;
  relayout();
}

void QuickIslandSurface::relayout(bool settled) {
  if (panel_.isEmpty()) {
    // Not placed yet: the regions wait for the panel.
    window_->resize(kWidth, kHeight);
    return;
  }
  std::vector<QRectF> popups;
  for (const QRectF& area : popupAreas_) popups.push_back(area.translated(panel_.topLeft()));
  const auto frameWith = [&](int margin) {
    return IslandWindowArea::onWholePixels(
        IslandWindowArea::frame(panel_, islandShape_ + hitRegion_ + overhang_, popups, margin),
        window_->screen() ? window_->screen()->geometry().topLeft() : QPoint(),
        window_->devicePixelRatio());
  };
  // At rest a closed island draws nothing outside its shape but its bubbles' overhang, and an
  // open one only its shadow. Some compositors (kwin_wayland) give the whole of an XWayland
  // window's rectangle the pointer, whatever its input region: a window no larger than that
  // lets clicks beside the closed island reach the window there.
  const QRect resting = frameWith(model_.isOpen() ? IslandWindowArea::kMargin : 0);
  if (settled) {
    applyFrame(resting);
    return;
  }
  QRect next =
      frameWith(model_.isOpen() ? IslandWindowArea::kMargin : IslandWindowArea::kClosedMargin);
  // Smaller in some direction: keep what the island may still be drawn over until its
  // springs have settled.
  if (frame_.isValid() && !next.contains(frame_)) next |= frame_;
  if (next != resting) {
    shrinkLater_.start();
  } else {
    shrinkLater_.stop();
  }
  applyFrame(next);
}

void QuickIslandSurface::applyFrame(const QRect& frame) {
  if (frame != frame_) {
    // Grown (opened, a menu shown), the window may reach under a window stacked above it: on
    // a bare X server nothing keeps even our own settings window below it. It goes on top
    // before it is drawn bigger.
    if (window_->isVisible() && !frame_.contains(frame)) raise();
    frame_ = frame;
    window_->setGeometry(frame_);
    if (root_) placeRoot();
  }
  applyRegions();
}

void QuickIslandSurface::placeRoot() {
  // On whole device pixels, so that the outline and its fades are drawn sharp at 125 % and
  // 150 % too.
  root_->setPosition(IslandWindowArea::panelOffsetOnWholePixels(panel_.topLeft() - frame_.topLeft(),
                                                                window_->devicePixelRatio()));
}

void QuickIslandSurface::applyRegions() {
  std::vector<QRectF> popups;
  for (const QRectF& area : popupAreas_) popups.push_back(area.translated(panel_.topLeft()));
  const QRegion input =
      IslandWindowArea::inputRegion(hitRegion_, popups).translated(-frame_.topLeft());
  if (input != inputRegion_) {
    inputRegion_ = input;
    IslandWindowHints::setInputRegion(window_.get(), inputRegion_);
    if (WaylandInputLayer* layer = WaylandInputLayer::shared()) {
      layer->setPassThrough(this, globalInputRegion());
    }
  }
  QRegion shape = drawnShape_ ? *drawnShape_ : islandShape_;
  for (const QRectF& popup : popups) shape += popup.toAlignedRect();
  shape.translate(-frame_.topLeft());
  if (shape != visibleShape_) {
    visibleShape_ = shape;
    applyVisibleShape();
  } else {
    coverUndrawnInput();
  }
}

void QuickIslandSurface::applyVisibleShape() {
  // With a compositor the transparent rest of the window is blended away and the whole
  // window may be drawn; without one it would show black, so only the island is drawn.
  IslandWindowHints::setVisibleShape(window_.get(),
                                     compositor().isActive() ? QRegion() : visibleShape_);
  coverUndrawnInput();
}

void QuickIslandSurface::coverUndrawnInput() {
  if (tearingDown_) return;
  if (compositor().isActive()) {
    undrawnInput_->hide();
  } else {
    // Also puts it right below this window again, wherever this one was raised to.
    undrawnInput_->cover(*window_, inputRegion_ - visibleShape_);
  }
}

void QuickIslandSurface::putBack() {
  if (!window_->isVisible() || frame_.isEmpty()) return;
  if (window_->geometry() == frame_) return;
  if (!putBacksSince_.isValid() || putBacksSince_.elapsed() > 1000) {
    putBacksSince_.start();
    putBacks_ = 0;
  }
  if (putBacks_ >= kMaxPutBacksPerSecond) return;
  ++putBacks_;
  window_->setGeometry(frame_);
}

QPointF QuickIslandSurface::displacement() const {
  // While a resize of ours is on its way the window's size differs from the frame's and its
  // position says nothing yet.
  if (!window_->isVisible() || window_->size() != frame_.size()) return {};
  return QPointF(window_->position() - frame_.topLeft());
}

void QuickIslandSurface::orderFront() {
  if (!stacking_) {
    // winId() makes the native window if it is not made yet.
    stacking_ = new StackingGuard(static_cast<uint32_t>(window_->winId()), window_.get());
    // Nothing raises the island over a locked screen.
    const auto followLock = [this] {
      stacking_->setScreenLocked(IndicatorGate::shared().isScreenLocked());
    };
    followLock();
    QObject::connect(&IndicatorGate::shared(), &IndicatorGate::changed, stacking_, followLock);
    // Raised over a window that covered it, the island takes its undrawn rest along: the window
    // that stands in for it there goes right below it again, above the cover.
    QObject::connect(stacking_, &StackingGuard::raisedOverCover, window_.get(),
                     [this] { coverUndrawnInput(); });
    // Before it is first mapped: a window just made lies above all others, a locker too.
    stacking_->placeUnderLocker();
  }
  if (stacking_->isActive()) stacking_->raise();
  window_->show();
  // GNOME lets the island hold the keyboard for a card's keys, once the user allows it, only
  // for a window shown before it asked.
  XWaylandKeyboardGrabs::askForWindow(window_.get());
  if (!coverage_) {
    // The island's indicators stand still while other windows cover it.
    coverage_ = new WindowCoverage(static_cast<uint32_t>(window_->winId()), window_.get());
    QObject::connect(coverage_, &WindowCoverage::coveredChanged, window_.get(), [this] {
      IndicatorGate::shared().setCovered(window_.get(), coverage_->isCovered());
    });
  }
  // The guard raises it on X11, where a plain raise would also go above a locker.
  if (!stacking_->isActive()) window_->raise();
  coverUndrawnInput();
}

void QuickIslandSurface::raise() {
  if (!stacking_) return;  // never shown: orderFront() raises it
  if (stacking_->isActive()) {
    stacking_->raise();
  } else {
    window_->raise();
  }
  coverUndrawnInput();
}

void QuickIslandSurface::orderOut() {
  window_->hide();
  undrawnInput_->hide();
}

bool QuickIslandSurface::isKey() const { return tookFocus_ || window_->isActive(); }

void QuickIslandSurface::makeKey() {
  if (tookFocus_) return;
  tookFocus_ = true;
  closingPressTime_ = 0;
  if (WaylandInputLayer* layer = WaylandInputLayer::shared()) {
    // The compositor gives XWayland no key while another client's window has the keyboard,
    // and may refuse an X client the focus: the keys come through the input layer.
    WaylandInputLayer::Claim claim;
    claim.onKey = [this](const WaylandInputLayer::Key& key) {
      Qt::KeyboardModifiers modifiers;
      if (key.shift) modifiers |= Qt::ShiftModifier;
      if (key.control) modifiers |= Qt::ControlModifier;
      if (key.alt) modifiers |= Qt::AltModifier;
      if (key.super) modifiers |= Qt::MetaModifier;
      deliverKey(key.keysym, key.text, key.pressed, modifiers);
    };
    claim.onPressElsewhere = [this] { keyboardLost(true, false); };
    claim.onLost = [this] { keyboardLost(true, false); };
    claim.catchPresses = true;
    claim.passThrough = globalInputRegion();
    layer->claim(this, std::move(claim));
    return;
  }
  previousFocus_ = IslandWindowHints::takeFocus(window_.get());
}

void QuickIslandSurface::resignKey() {
  // Dropping the text focus stops typing from reaching the island even where the window
  // manager keeps the focus on it.
  clearTextFocus();
  if (!tookFocus_) return;
  tookFocus_ = false;
  activeForPopup_ = false;
  if (WaylandInputLayer* layer = WaylandInputLayer::shared()) {
    layer->release(this);
    return;
  }
  if (focusTakenAway_) {
    // Someone else has the focus now; it stays there.
    focusTakenAway_ = false;
    IslandWindowHints::refuseFocus(window_.get());
  } else {
    IslandWindowHints::returnFocus(window_.get(), previousFocus_, closingPressTime_);
  }
  previousFocus_ = 0;
  closingPressTime_ = 0;
}

QRegion QuickIslandSurface::globalInputRegion() const {
  return inputRegion_.translated(frame_.topLeft());
}

void QuickIslandSurface::deliverKey(quint32 keysym, quint32 text, bool pressed,
                                    Qt::KeyboardModifiers modifiers) {
  const char32_t character = text;
  const QString typed = text >= 0x20 && text != 0x7f ? QString::fromUcs4(&character, 1) : QString();
  QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, KeysymKeys::qtKey(keysym),
                  modifiers, typed);
  QCoreApplication::sendEvent(window_.get(), &event);
}

void QuickIslandSurface::keyboardLost(bool pointerGone, bool leaveFocus) {
  if (tearingDown_ || !tookFocus_) return;
  focusTakenAway_ = leaveFocus;
  closePopups(0);
  if (onKeyboardLost) onKeyboardLost(pointerGone);
  resignKey();
}

void QuickIslandSurface::closePopups(quint32 pressTime) {
  // Kept until the keyboard goes back, which may be once the menu has faded out.
  closingPressTime_ = pressTime;
  for (QQuickItem* popup : std::as_const(watchedPopups_)) {
    if (!popup->isVisible()) continue;
    // A popup's item belongs to its Popup object, which knows how to close.
    QObject* owner = popup->parent();
    if (owner && owner->metaObject()->indexOfMethod("close()") >= 0) {
      QMetaObject::invokeMethod(owner, "close");
    }
  }
}

bool QuickIslandSurface::hasTextFocus() const { return takesText(window_->activeFocusItem()); }

bool QuickIslandSurface::isTextInputAt(const QPointF& globalPosition) const {
  // Positions are compared with the window as placed (see displacement()).
  QQuickItem* content = window_->contentItem();
  QQuickItem* item = deepestItemAt(content, globalPosition - QPointF(frame_.topLeft()));
  return takesText(item) || takesText(item->parentItem());
}

void QuickIslandSurface::clearTextFocus() {
  // Focusing the content item leaves the field's focus alone when the field lies within the
  // content item's own focus scope: the field itself lets go, and its scopes after it.
  for (QQuickItem* item = window_->activeFocusItem(); takesText(item);
       item = window_->activeFocusItem()) {
    item->setFocus(false);
    if (window_->activeFocusItem() == item) break;
  }
  if (hasTextFocus()) window_->contentItem()->forceActiveFocus();
}

QWindow* QuickIslandSurface::window() const { return window_.get(); }

QQuickItem* QuickIslandSurface::popupLayer() const {
  // Qt Quick Controls draws every popup of a window on one overlay item, a direct child of
  // the window's content item.
  const auto children = window_->contentItem()->childItems();
  for (QQuickItem* child : children) {
    if (qstrcmp(child->metaObject()->className(), "QQuickOverlay") == 0) return child;
  }
  return nullptr;
}

void QuickIslandSurface::watchPopups() {
  if (tearingDown_) return;
  QQuickItem* layer = popupLayer();
  if (!layer) return;
  static const char* const kLayerWatched = "tamberlynWatched";
  if (!layer->property(kLayerWatched).toBool()) {
    layer->setProperty(kLayerWatched, true);
    QObject::connect(layer, &QQuickItem::childrenChanged, window_.get(), [this] { watchPopups(); });
  }
  const auto popups = layer->childItems();
  bool found = false;
  for (QQuickItem* popup : popups) {
    if (watchedPopups_.contains(popup)) continue;
    watchedPopups_.insert(popup);
    found = true;
    QQuickWindow* context = window_.get();
    const auto changed = [this] { popupsChanged(); };
    QObject::connect(popup, &QQuickItem::visibleChanged, context, changed);
    QObject::connect(popup, &QQuickItem::focusChanged, context, changed);
    QObject::connect(popup, &QQuickItem::xChanged, context, changed);
    QObject::connect(popup, &QQuickItem::yChanged, context, changed);
    QObject::connect(popup, &QQuickItem::widthChanged, context, changed);
    QObject::connect(popup, &QQuickItem::heightChanged, context, changed);
    QObject::connect(popup, &QObject::destroyed, context, [this, popup] {
      watchedPopups_.remove(popup);
      popupsChanged();
    });
  }
  // A popup found late may be open already.
  if (found) popupsChanged();
}

QRegion QuickIslandSurface::openPopupsRegion() const {
  // A menu takes the focus of its popup when it opens; a help tag never does. A submenu takes
  // it from the menu it was opened from, which stays open beneath it: the popups a menu was
  // opened from count as long as it does.
  QRegion region;
  QSet<const QQuickItem*> counted;
  for (QQuickItem* popup : watchedPopups_) {
    if (!popup->isVisible() || !popup->hasFocus()) continue;
    for (QQuickItem* shown = popup; shown && shown->isVisible() && !counted.contains(shown);
         shown = popupHolding(openedFrom(shown), watchedPopups_)) {
      counted.insert(shown);
      const QRectF scene = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
      region += scene.translated(window_->position()).toAlignedRect();
    }
  }
  return region;
}

void QuickIslandSurface::popupsChanged() {
  if (tearingDown_) return;
  const bool open = !openPopupsRegion().isEmpty();
  if (open && !tookFocus_) {
    // The window refuses the keyboard; an open menu must be usable with it.
    makeKey();
    focusForPopup_ = true;
  }
  if (open) {
    // The menu opened while the window had no keyboard: give it the keys now.
    for (QQuickItem* popup : std::as_const(watchedPopups_)) {
      if (popup->isVisible() && popup->hasFocus() && !popup->hasActiveFocus()) {
        popup->forceActiveFocus(Qt::PopupFocusReason);
      }
    }
  } else if (!open && focusForPopup_) {
    focusForPopup_ = false;
    activeForPopup_ = false;
    if (tookFocus_ && !hasTextFocus()) resignKey();
  }
  // The window grows to cover the open menus, in the panel's coordinates.
  std::vector<QRectF> areas;
  for (const QRect& rect : openPopupsRegion()) areas.push_back(QRectF(rect.translated(-panel_.topLeft())));
  if (areas != popupAreas_) setPopupAreas(areas);
  if (onPopupsChanged) onPopupsChanged();
}
