#include "Notch/NotchStateMachine.h"

#include <algorithm>

#include "Notch/IslandSurface.h"
#include "Notch/NotchGeometry.h"
#include "Notch/NotchHitAreas.h"
#include "Notch/NotchViewModel.h"
#include "Notch/PointerSource.h"
#include "Platform/DragPasteboard.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"

using NotchGeometry::contains;
using NotchGeometry::grown;

namespace {

// The drags that can end on the shelf: files, text, images, and files that the source
// application writes only once dropped.
bool offersShelfContent(const QStringList& types) {
  return DragPasteboard::offersDroppableContent(types) ||
         types.contains(QLatin1String("XdndDirectSave0"));
}

// Seconds a drag must rest on the island's drop area before the island opens for it.
constexpr double kDropOpenDelay = 0.6;

}  // namespace

NotchStateMachine::NotchStateMachine(NotchViewModel& model, IslandSurface& surface,
                                     IslandEnvironment environment)
    : model_(model),
      surface_(surface),
      env_(std::move(environment)),
      self_(std::make_shared<NotchStateMachine*>(this)) {
  if (env_.drag) dragChangeCountAtMouseDown_ = env_.drag->changeCount();
  // The input region follows every change of what is drawn, not only the pointer's moves.
  const auto follow = [this] { updateMouseIgnoring(); };
  const auto resized = [this] {
    updateMouseIgnoring();
    openSizeChanged();
  };
  connections_ = {
      QObject::connect(&model_, &NotchViewModel::targetSizeChanged, resized),
      QObject::connect(&model_, &NotchViewModel::notchSizeChanged, follow),
      QObject::connect(&model_, &NotchViewModel::secondariesChanged, follow),
      QObject::connect(&model_, &NotchViewModel::isOpenChanged, resized),
      // A drag that the island's drop area takes opens the shelf. Many sources name what they
      // carry only to the window under the pointer (the X drag selection's owner need not
      // list three types or fewer anywhere else), so this is the one sign every such drag gives.
      QObject::connect(&model_, &NotchViewModel::isDropTargetedChanged,
                       [this] { dropTargetedChanged(); }),
  };
  surface_.onPopupsChanged = follow;
  surface_.onKeyboardLost = [this](bool pointerGone) { keyboardLost(pointerGone); };
  surface_.onDragEntered = [this](const QStringList& types) {
    if (offersShelfContent(types)) islandTookDrag();
  };
}

NotchStateMachine::~NotchStateMachine() {
  surface_.onPopupsChanged = nullptr;
  surface_.onKeyboardLost = nullptr;
  surface_.onDragEntered = nullptr;
  for (const auto& connection : connections_) QObject::disconnect(connection);
  cancel(hoverWork_);
  cancel(closeWork_);
  cancel(dropWork_);
}

void NotchStateMachine::setScreenFrame(const QRectF& frame) {
  screen_ = frame;
  updateMouseIgnoring();
}

QPointF NotchStateMachine::pointer() const {
  // The island is drawn where its window really is, which differs from where it was placed
  // while something else moves it.
  return env_.pointer ? env_.pointer->position() - surface_.displacement() : QPointF(-1e9, -1e9);
}

bool NotchStateMachine::isEditing() const { return env_.editingText && *env_.editingText; }

bool NotchStateMachine::isShowingPopup() const {
  if (!surface_.openPopupsRegion().isEmpty()) return true;
  return env_.isShowingPopup && env_.isShowingPopup();
}

void NotchStateMachine::cancel(std::shared_ptr<ScheduledWork>& work) {
  if (work) work->cancel();
  work.reset();
}

bool NotchStateMachine::isShown() const { return model_.isOpen() || model_.isHovering(); }

bool NotchStateMachine::followsPointerOnIsland() const { return !pointerGone_ && isShown(); }

bool NotchStateMachine::hasPendingClose() const { return closeWork_ && !closeWork_->isCancelled(); }
bool NotchStateMachine::hasPendingHover() const { return hoverWork_ && !hoverWork_->isCancelled(); }

QRectF NotchStateMachine::openRect() const { return NotchHitAreas::openIsland(screen_, model_); }

QRegion NotchStateMachine::hitRegion() const {
  if (model_.isOpen()) {
    return QRegion(grown(openRect(), NotchHitAreas::kInputMargin).toAlignedRect());
  }
  return NotchHitAreas::closedArea(screen_, model_);
}

QRegion NotchStateMachine::inputRegion() const {
  QRegion region = hitRegion() + surface_.openPopupsRegion();
  if (zoneTakesDrag_) region += NotchHitAreas::dragZone(screen_).toAlignedRect();
  return region;
}

bool NotchStateMachine::pressLandsOnIsland(const QPointF& p) const {
  constexpr double margin = NotchHitAreas::kPressMargin;
  if (model_.isOpen()) return contains(grown(openRect(), margin), p);
  if (contains(grown(NotchHitAreas::closedHot(screen_, model_), margin), p)) return true;
  const auto rects = NotchHitAreas::bubbles(screen_, model_);
  return std::any_of(rects.begin(), rects.end(), [&](const QRectF& bubble) {
    return contains(grown(NotchHitAreas::grownBubble(bubble), margin), p);
  });
}

bool NotchStateMachine::hasPointerMoved() const { return pointer() != lastPointer_; }

bool NotchStateMachine::hasMovedWithin(int milliseconds) const {
  return sinceMoved_.isValid() && sinceMoved_.elapsed() < milliseconds;
}

void NotchStateMachine::handle(Event event, std::optional<QPointF> onWindowAt) {
  const QPointF p = onWindowAt ? *onWindowAt - surface_.displacement() : pointer();
  // Once the pointer left for another client's window, the server keeps its last place: an
  // event there (a motion reported late, on the desktop's own connection) does not bring it
  // back.
  if (p != lastPointer_) {
    // Right after the pointer left on its way elsewhere, the desktop may still report the last
    // steps the server saw of it over our window: it stays gone, last seen there.
    const bool leavingSteps = pointerGone_ && leftMoving_ && !goneAWhile_ && !onWindowAt;
    if (!leavingSteps) pointerGone_ = false;
    sinceMoved_.start();
  }
  lastPointer_ = p;
  if (event == Event::pressed) {
    // The press reaches us after the desktop has seen it: a source that starts its drag on
    // the press may have taken the drag selection already, which must count as new data.
    if (env_.drag) {
      const quint32 pressTime = env_.pointer ? env_.pointer->lastPressTime() : 0;
      dragChangeCountAtMouseDown_ =
          pressTime ? env_.drag->changeCountBefore(pressTime) : env_.drag->changeCount();
    }
    mouseDownInsideIsland_ = pressLandsOnIsland(p);
  }
  if (event == Event::dragged) {
    handleDrag(p);
    return;
  }
  if (event == Event::moved || event == Event::pressed) endDrag();
  updateMouseIgnoring();

  if (model_.isOpen()) {
    if (contains(grown(openRect(), NotchHitAreas::kStayOpenMargin), p)) {
      cancel(closeWork_);
      // An island the program opened becomes the user's once the pointer moves over it.
      if (event == Event::moved) model_.setOpenedAutomatically(false);
    } else if (event == Event::pressed && closeMenusOnPressAway(p)) {
      // The press beside the island's menu closed the menu: the island closes like one the
      // pointer left, unless the program opened it and the pointer never came.
      if (!model_.openedAutomatically()) scheduleClose(env_.prefs->hoverDelay());
    } else if (isShowingPopup()) {
      cancel(closeWork_);
    } else if (event == Event::pressed) {
      closeIsland();
    } else if (!model_.openedAutomatically()) {
      scheduleClose(env_.prefs->hoverDelay());
    }
    return;
  }

  const bool inside = NotchHitAreas::inClosedArea(screen_, model_, p);
  if (inside != model_.isHovering()) {
    cancel(hoverWork_);
    model_.setSizeSpring(inside ? QStringLiteral("hover") : QStringLiteral("hoverOut"));
    model_.setHovering(inside);
    if (inside && env_.prefs->openOnHover()) {
      std::weak_ptr<NotchStateMachine*> weak = self_;
      hoverWork_ = env_.scheduler->after(env_.prefs->hoverDelay(), [weak] {
        const auto self = weak.lock();
        if (self && (*self)->model_.isHovering()) (*self)->open(std::nullopt, false);
      });
    }
  }
  if (!inside || event != Event::pressed) return;

  // The bubbles (music, a meeting) open the home tab; the island itself its primary tab.
  std::optional<NotchTab> tab;
  for (const QRectF& bubble : NotchHitAreas::bubbles(screen_, model_)) {
    if (contains(NotchHitAreas::grownBubble(bubble), p)) {
      tab = NotchTab::home;
      break;
    }
  }
  open(tab, false);
}

bool NotchStateMachine::closeMenusOnPressAway(const QPointF& p) {
  // A press on the island itself reaches its window, whose menus close by themselves.
  const QRegion menus = surface_.openPopupsRegion();
  if (menus.isEmpty() || menus.contains(p.toPoint()) || hitRegion().contains(p.toPoint())) {
    return false;
  }
  surface_.closePopups(env_.pointer ? env_.pointer->lastPressTime() : 0);
  return true;
}

bool NotchStateMachine::handleEscape() {
  if (!model_.isOpen() || isEditing()) return false;
  if (!surface_.openPopupsRegion().isEmpty()) return false;
  closeIsland();
  return true;
}

void NotchStateMachine::endEditingIfClickedAway() {
  if (!isEditing()) return;
  if (surface_.isTextInputAt(pointer())) return;
  endEditing();
}

void NotchStateMachine::endEditing() {
  if (!surface_.hasTextFocus()) return;
  surface_.clearTextFocus();
  if (env_.editingText) *env_.editingText = false;
}

void NotchStateMachine::pointerLeft(bool moving) {
  pointerGone_ = true;
  leftMoving_ = moving;
  // A leave that a change of the window's size brings is followed at once by an enter.
  goneAWhile_ = false;
  cancel(goneWork_);
  std::weak_ptr<NotchStateMachine*> weakSelf = self_;
  goneWork_ = env_.scheduler->after(kEnterAfterResizeSeconds, [weakSelf] {
    if (const auto self = weakSelf.lock()) (*self)->goneAWhile_ = true;
  });
  if (!model_.isOpen()) {
    if (!model_.isHovering()) return;
    cancel(hoverWork_);
    model_.setHovering(false);
    updateMouseIgnoring();
    return;
  }
  if (model_.openedAutomatically() || isShowingPopup() || isEditing()) return;
  cancel(closeWork_);
  std::weak_ptr<NotchStateMachine*> weak = self_;
  // A move back over the island cancels this like any pending close.
  closeWork_ = env_.scheduler->after(env_.prefs->hoverDelay(), [weak] {
    const auto self = weak.lock();
    if (!self) return;
    NotchStateMachine& machine = **self;
    machine.closeWork_.reset();
    if (machine.isShowingPopup() || machine.isEditing()) return;
    machine.closeIsland();
  });
}

void NotchStateMachine::openSizeChanged() {
  const std::optional<QRectF> before = sizedOpenRect_;
  sizedOpenRect_ = model_.isOpen() ? std::optional<QRectF>(openRect()) : std::nullopt;
  if (!before || !sizedOpenRect_ || *before == *sizedOpenRect_) return;
  // An island that shrank from under a still pointer gets no event from it: no motion where
  // the desktop's events stop at our windows or the pointer is warped away, and the leave of
  // our window comes before the pointer has gone anywhere. It closes as one the pointer left.
  if (model_.openedAutomatically() || pointerGone_ || isShowingPopup()) return;
  const QPointF p = pointer();
  const auto keepsOpen = [&p](const QRectF& rect) {
    return contains(grown(rect, NotchHitAreas::kStayOpenMargin), p);
  };
  if (keepsOpen(*before) && !keepsOpen(*sizedOpenRect_)) scheduleClose(env_.prefs->hoverDelay());
}

void NotchStateMachine::keyboardLost(bool pointerGone) {
  endEditing();
  if (!model_.isOpen() || model_.openedAutomatically()) return;
  // The user went elsewhere: the island closes after the hover delay, once its menus have
  // gone, unless the pointer is back on it by then.
  cancel(closeWork_);
  std::weak_ptr<NotchStateMachine*> weak = self_;
  closeWork_ = env_.scheduler->after(env_.prefs->hoverDelay(), [weak, pointerGone] {
    const auto self = weak.lock();
    if (!self) return;
    NotchStateMachine& machine = **self;
    machine.closeWork_.reset();
    if (machine.isShowingPopup() || machine.isEditing()) return;
    if (pointerGone ||
        !contains(grown(machine.openRect(), NotchHitAreas::kStayOpenMargin), machine.pointer())) {
      machine.closeIsland();
    }
  });
}

void NotchStateMachine::pointerEntered(std::optional<QPointF> at) {
  // The server keeps the place where the pointer left for another client's window; a window
  // of ours that grows over that place a while later is entered there with no pointer.
  if (pointerGone_ && goneAWhile_ && at && *at - surface_.displacement() == lastPointer_) return;
  // Right after the pointer left on its way elsewhere, an enter is the server replaying where
  // that motion passed: only a move to a new place shows the pointer back.
  if (pointerGone_ && leftMoving_ && !goneAWhile_) return;
  pointerGone_ = false;
  cancel(goneWork_);
  if (model_.isOpen()) cancel(closeWork_);
}

void NotchStateMachine::open(std::optional<NotchTab> tab, bool automatic) {
  ++openCount_;
  cancel(closeWork_);
  cancel(hoverWork_);
  const bool wasOpen = model_.isOpen();
  if (!tab && !wasOpen) tab = model_.primaryTab();
  model_.setSizeSpring(wasOpen ? QStringLiteral("resize") : QStringLiteral("open"));
  if (tab) model_.setTab(*tab);
  model_.setOpen(true);
  model_.setHovering(false);
  if (!wasOpen) {
    model_.setOpenedAutomatically(automatic);
  } else if (!automatic) {
    model_.setOpenedAutomatically(false);
  }
  updateMouseIgnoring();
}

void NotchStateMachine::closeIsland() {
  cancel(hoverWork_);
  cancel(closeWork_);
  if (!model_.isOpen() && !model_.isHovering()) return;
  model_.setSizeSpring(model_.isOpen() ? QStringLiteral("close") : QStringLiteral("hoverOut"));
  model_.setOpen(false);
  model_.setHovering(false);
  model_.setDropTargeted(false);
  model_.setOpenedAutomatically(false);
  if (surface_.isKey()) surface_.resignKey();
  updateMouseIgnoring();
}

void NotchStateMachine::scheduleClose(double delay) {
  // An island in which text is being typed never closes by itself.
  if (isEditing()) return;
  // A close already pending keeps its deadline.
  if (hasPendingClose()) return;
  std::weak_ptr<NotchStateMachine*> weak = self_;
  closeWork_ = env_.scheduler->after(delay, [weak] {
    const auto self = weak.lock();
    if (!self) return;
    NotchStateMachine& machine = **self;
    machine.closeWork_.reset();
    if (machine.isShowingPopup()) return;
    if (!contains(grown(machine.openRect(), NotchHitAreas::kStayOpenMargin), machine.pointer())) {
      machine.closeIsland();
    }
  });
}

NotchStateMachine::DragContent NotchStateMachine::dragContent() const {
  if (!env_.drag) return DragContent::none;
  // A drag that brought no new data moves a window or selects text.
  if (env_.drag->changeCount() == dragChangeCountAtMouseDown_) return DragContent::none;
  if (dropAreaTookDrag_) return DragContent::shelf;
  const QStringList types = env_.drag->offeredTypes();
  if (offersShelfContent(types)) return DragContent::shelf;
  // A source with few types may list them only in its messages to the window under the
  // pointer, and need not answer anyone else.
  return types.isEmpty() ? DragContent::unnamed : DragContent::none;
}

bool NotchStateMachine::onClosedIsland(const QPointF& p) const {
  return !model_.isOpen() && NotchHitAreas::inClosedArea(screen_, model_, p);
}

void NotchStateMachine::endDrag() {
  trackingDrag_ = false;
  dropAreaTookDrag_ = false;
  zoneTakesDrag_ = false;
}

void NotchStateMachine::handleDrag(const QPointF& p) {
  if (!env_.prefs->shelfEnabled()) return;
  // A drag that began on the island, such as an item dragged out of the shelf.
  if (mouseDownInsideIsland_) return;
  const DragContent content = dragContent();
  if (content == DragContent::none) return;
  trackingDrag_ = true;
  if (!zoneTakesDrag_) {
    zoneTakesDrag_ = true;
    updateMouseIgnoring();
  }
  if (content == DragContent::unnamed) return;
  const bool onShelf = model_.isOpen() && model_.tab() == NotchTab::shelf;
  if (contains(NotchHitAreas::dragZone(screen_), p)) {
    // A drag that only the drop area vouches for, over the closed island itself, opens the
    // shelf once it has rested there (dropTargetedChanged): let go at once, it lands on the
    // island as it is rather than on a window that changes size under it.
    const bool heldOnIsland = dropAreaTookDrag_ && onClosedIsland(p);
    if (!onShelf && !heldOnIsland) open(NotchTab::shelf, false);
    // The drop must be able to land on the island.
    updateMouseIgnoring();
  } else if (onShelf && !contains(grown(openRect(), NotchHitAreas::kDragAwayMargin), p)) {
    closeIsland();
  }
}

bool NotchStateMachine::islandTookDrag() {
  // The drag qualifies for as long as it lasts.
  dropAreaTookDrag_ = true;
  const QPointF p = pointer();
  if (trackingDrag_ && contains(NotchHitAreas::dragZone(screen_), p) && !onClosedIsland(p)) {
    handleDrag(p);
    return true;
  }
  return false;
}

void NotchStateMachine::dropTargetedChanged() {
  cancel(dropWork_);
  if (!model_.isDropTargeted()) return;
  // The drop area takes only what the shelf takes.
  if (islandTookDrag()) return;
  if (model_.isOpen() && model_.tab() == NotchTab::shelf) return;
  // Only a drag held there opens the island: one let go at once lands on the island as it is,
  // not while the island changes size under it, when the drop could be refused.
  std::weak_ptr<NotchStateMachine*> weak = self_;
  dropWork_ = env_.scheduler->after(std::max(env_.prefs->hoverDelay(), kDropOpenDelay), [weak] {
    const auto self = weak.lock();
    if (!self) return;
    NotchStateMachine& machine = **self;
    machine.dropWork_.reset();
    if (machine.model_.isDropTargeted()) machine.open(NotchTab::shelf, false);
  });
}

void NotchStateMachine::updateMouseIgnoring() {
  const QRegion region = inputRegion();
  if (appliedRegion_ && *appliedRegion_ == region) return;
  appliedRegion_ = region;
  surface_.setInputRegion(region);
}
