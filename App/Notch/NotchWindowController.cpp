#include "Notch/NotchWindowController.h"

#include <QPainterPath>
#include <QPolygon>

#include "LockScreen/LockScreenSpace.h"
#include "Notch/IslandSurface.h"
#include "Notch/LocalEventMonitor.h"
#include "Notch/NotchGeometry.h"
#include "Notch/NotchHitAreas.h"
#include "Notch/NotchShape.h"
#include "Notch/NotchViewModel.h"
#include "Notch/PointerSource.h"
#include "Notch/PopupWatcher.h"
#include "Preferences/Preferences.h"

NotchWindowController::NotchWindowController(const ScreenInfo& screen, const NotchContext& context,
                                             QObject* parent)
    : QObject(parent),
      context_(context),
      screen_(screen),
      model_(new NotchViewModel(screen, context.prefs->fakeNotchWidth(), this)) {
  surface_ = context_.makeSurface(*model_, *this);

  IslandEnvironment environment;
  environment.prefs = context_.prefs;
  environment.scheduler = context_.scheduler;
  environment.pointer = context_.pointer;
  environment.drag = context_.drag;
  environment.editingText = context_.editingText;
  if (const PopupWatcher* popups = context_.popups) {
    IslandSurface* surface = surface_.get();
    environment.isShowingPopup = [popups, surface] {
      return popups->isShowingPopup(surface->window());
    };
  }
  machine_ = std::make_unique<NotchStateMachine>(*model_, *surface_, std::move(environment));
  // Without a compositor the window shows only its shape, which follows the outline as the
  // springs draw it.
  surface_->onOutlineDrawn = [this] { updateVisibleShape(); };
  // An open menu of the island takes the pointer and, without a compositor, must be drawn.
  surface_->onPopupsChanged = [this] {
    machine_->updateMouseIgnoring();
    updateVisibleShape();
  };

  if (!surface_->drawsClosedContent()) {
    connect(model_, &NotchViewModel::notchSizeChanged, this,
            &NotchWindowController::updateClosedSize);
    connect(model_, &NotchViewModel::isHoveringChanged, this,
            &NotchWindowController::updateClosedSize);
  }
  for (auto changed : {&NotchViewModel::targetSizeChanged, &NotchViewModel::topRadiusChanged,
                       &NotchViewModel::bottomRadiusChanged, &NotchViewModel::secondariesChanged}) {
    connect(model_, changed, this, &NotchWindowController::updateVisibleShape);
  }

  surface_->place(IslandSurface::frameFor(screen_.frame), screen_.screen);
  machine_->setScreenFrame(screen_.frame);
  updateVisibleShape();
  surface_->orderFront();
  if (context_.lockScreen && context_.prefs->lockScreenEnabled()) {
    context_.lockScreen->attach(surface_->window());
  }

  if (context_.pointer) {
    connect(context_.pointer, &PointerSource::pointerEvent, this, [this](PointerKind kind) {
      switch (kind) {
        case PointerKind::moved:
          machine_->handle(NotchStateMachine::Event::moved);
          break;
        case PointerKind::pressed:
          machine_->handle(NotchStateMachine::Event::pressed);
          break;
        case PointerKind::dragged:
          machine_->handle(NotchStateMachine::Event::dragged);
          break;
      }
      Q_EMIT pointerHandled();
    });
  }
  if (context_.watchApplicationEvents) {
    localEvents_ = new LocalEventMonitor(*machine_, surface_->window(), this);
    // Where the desktop's events stop at our windows, crossing the island's window is all
    // that tells the pointer came or went.
    connect(localEvents_, &LocalEventMonitor::pointerCrossed, this,
            &NotchWindowController::pointerHandled);
  }
}

NotchWindowController::~NotchWindowController() {
  surface_->onOutlineDrawn = nullptr;
  // The monitor points into the machine; it goes first.
  delete localEvents_;
  machine_.reset();
}

void NotchWindowController::update(const ScreenInfo& screen) {
  screen_ = screen;
  model_->setNotchSize(NotchGeometry::notchSize(screen, context_.prefs->fakeNotchWidth()));
  model_->setHasPhysicalNotch(NotchGeometry::hasPhysicalNotch(screen));
  surface_->place(IslandSurface::frameFor(screen_.frame), screen_.screen);
  machine_->setScreenFrame(screen_.frame);
  updateVisibleShape();
}

void NotchWindowController::open(std::optional<NotchTab> tab, bool automatic) {
  // Whatever went in front of the island since (a full-screen window, say), it opens on top.
  // Ordering it front asks the display server about the stack, so a burst of opens (a
  // thousand waiting requests) does it once per turn of the event loop.
  if (!orderedFrontThisTurn_) {
    orderedFrontThisTurn_ = true;
    surface_->orderFront();
    QMetaObject::invokeMethod(
        this, [this] { orderedFrontThisTurn_ = false; }, Qt::QueuedConnection);
  }
  machine_->open(tab, automatic);
}

void NotchWindowController::closeIsland() { machine_->closeIsland(); }

bool NotchWindowController::isPointerOverOpenIsland() const {
  if (!model_->isOpen() || !context_.pointer || machine_->isPointerGone()) return false;
  return NotchGeometry::contains(
      NotchGeometry::grown(NotchHitAreas::openIsland(screen_.frame, *model_),
                           NotchHitAreas::kStayOpenMargin),
      context_.pointer->position());
}

void NotchWindowController::orderOut() { surface_->orderOut(); }

void NotchWindowController::updateClosedSize() {
  model_->setClosedSize(
      NotchViewModel::closedSizeFor(model_->notchSize(), /*wingWidth=*/0, model_->isHovering()));
}

QRegion NotchWindowController::outlineRegion(const QRectF& screenFrame,
                                             const NotchViewModel& model) {
  return outlineRegion({NotchHitAreas::openIsland(screenFrame, model.targetSize()),
                        model.topRadius(), model.bottomRadius()});
}

QRegion NotchWindowController::outlineRegion(const IslandSurface::Outline& outline) {
  const QPainterPath path = NotchShape::path(outline.rect, outline.topRadius, outline.bottomRadius);
  return QRegion(path.toFillPolygon().toPolygon());
}

void NotchWindowController::updateVisibleShape() {
  // The bubbles stand beside the closed island, outside its outline: each is drawn as its
  // disc, the rest of its rectangle would show black.
  QRegion beside;
  for (const QRectF& bubble : NotchHitAreas::bubbles(screen_.frame, *model_)) {
    QPainterPath disc;
    disc.addEllipse(NotchHitAreas::bubbleDisc(bubble));
    beside += QRegion(disc.toFillPolygon().toPolygon());
  }
  beside += surface_->openPopupsRegion();
  const QRegion resting = outlineRegion(screen_.frame, *model_) + beside;
  const std::optional<IslandSurface::Outline> drawn = surface_->drawnOutline();
  surface_->setOverhang(NotchHitAreas::bubblesOverhang(screen_.frame, *model_));
  surface_->setVisibleShape(resting);
  surface_->setDrawnShape(drawn ? outlineRegion(*drawn) + beside : resting);
}
