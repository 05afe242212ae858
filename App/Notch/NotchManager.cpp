/*
 * Keeps a table of island controllers in step with the chosen screens and answers questions about
 * all of them by walking that table. Screen and preference signals lead to one deferred rebuild,
 * which drops, creates or updates controllers by screen id. Requests to open go to a single
 * island, picked by the pointer's position. Deferred work holds the manager or a controller
 * weakly, since either can be gone when it runs.
 */
#include "Notch/NotchManager.h"

#include <QPointer>
#include <QSet>
#include <QWindow>

#include "LockScreen/LockScreenSpace.h"
#include "Notch/IslandSurface.h"
#include "Notch/NotchHitAreas.h"
#include "Notch/NotchViewModel.h"
#include "Notch/PointerSource.h"
#include "Notch/ScreenSource.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"

// The initialisers rely on the declaration order of the members: platform_ must be filled before
// context_ and screens_ take raw pointers from it. Members die in reverse order, so the
// controllers go before the sources they use. The screen source must not be null, as it is used
// untested.
NotchManager::NotchManager(NotchContext context, NotchPlatform platform, QObject* parent)
    : QObject(parent),
      platform_(std::move(platform)),
      context_(withPlatform(std::move(context), platform_)),
      screens_(platform_.screens.get()),
      self_(std::make_shared<NotchManager*>(this)) {}

// The context borrows these pointers and does not own them; a null source leaves the context's own
// in place.
NotchContext NotchManager::withPlatform(NotchContext context, const NotchPlatform& platform) {
  if (platform.pointer) context.pointer = platform.pointer.get();
  if (platform.drag) context.drag = platform.drag.get();
  return context;
}

NotchManager::~NotchManager() {
  if (pendingRebuild_) pendingRebuild_->cancel();
}

void NotchManager::start() {
  // A second call would connect every signal again.
  if (started_) return;
  started_ = true;
  rebuild();
  connect(screens_, &ScreenSource::screensChanged, this, &NotchManager::scheduleRebuild);
  Preferences* prefs = context_.prefs;
  connect(prefs, &Preferences::displayChoiceChanged, this, &NotchManager::scheduleRebuild);
  connect(prefs, &Preferences::fakeNotchWidthChanged, this, &NotchManager::scheduleRebuild);
  connect(prefs, &Preferences::lockScreenEnabledChanged, this, &NotchManager::scheduleRebuild);
}

void NotchManager::scheduleRebuild() {
  // A rebuild already waiting will read the latest screens and preferences when it runs, so later
  // changes need no work of their own.
  if (pendingRebuild_ && !pendingRebuild_->isCancelled()) return;
  std::weak_ptr<NotchManager*> weak = self_;
  // The handle is cleared before rebuild() runs, so a change made during the rebuild can schedule
  // another.
  pendingRebuild_ = context_.scheduler->after(0, [weak] {
    const auto self = weak.lock();
    if (!self) return;
    (*self)->pendingRebuild_.reset();
    (*self)->rebuild();
  });
}

QList<ScreenInfo> NotchManager::targetScreens() const {
  const QList<ScreenInfo> all = screens_->screens();
  switch (context_.prefs->displayChoice()) {
    case DisplayChoice::automatic:
      for (const ScreenInfo& screen : all) {
        if (NotchGeometry::hasPhysicalNotch(screen)) return {screen};
      }
      // With no camera housing found, the choice falls through to the first screen below.
      break;
    case DisplayChoice::main:
      if (auto primary = screens_->primaryScreen()) return {*primary};
      break;
    case DisplayChoice::allDisplays:
      return all;
  }
  if (all.isEmpty()) return {};
  return {all.first()};
}

void NotchManager::rebuild() {
  const QList<ScreenInfo> screens = targetScreens();
  QSet<quint32> wanted;
  for (const ScreenInfo& screen : screens) wanted.insert(screen.id);

  // Islands of screens no longer wanted go first, taken off the screen before they are destroyed;
  // erase() returns the next entry, which keeps the loop valid.
  for (auto it = controllers_.begin(); it != controllers_.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    it->second->orderOut();
    it = controllers_.erase(it);
  }

  for (const ScreenInfo& screen : screens) {
    // Indexing adds an empty slot for an unknown id, which marks a screen that still needs a
    // controller. A new controller skips the update and lock-screen steps below.
    auto& slot = controllers_[screen.id];
    if (!slot) {
      slot = std::make_unique<NotchWindowController>(screen, context_);
      continue;
    }
    slot->update(screen);
    QWindow* window = slot->surface().window();
    if (LockScreenSpace* space = context_.lockScreen; space && window) {
      if (context_.prefs->lockScreenEnabled()) {
        space->attach(window);
      } else {
        space->detach(window);
      }
    }
  }
}

NotchWindowController* NotchManager::primaryController() const {
  if (controllers_.empty()) return nullptr;
  // Asking where the pointer is costs a round trip to the display server; with one island
  // the answer is that island whatever it is.
  if (context_.pointer && controllers_.size() > 1) {
    const QPointF p = context_.pointer->position();
    for (const auto& [id, controller] : controllers_) {
      if (NotchGeometry::contains(controller->screen().frame, p)) return controller.get();
    }
  }
  // The table is sorted by id, so this fallback is the island with the lowest id, not necessarily
  // that of the first screen listed.
  return controllers_.begin()->second.get();
}

void NotchManager::open(NotchTab tab, bool automatic) {
  if (NotchWindowController* controller = primaryController()) controller->open(tab, automatic);
}

bool NotchManager::isShowingAgents() const {
  for (const auto& [id, controller] : controllers_) {
    // The tab alone would not do, since a closed island still has one.
    if (controller->model().isOpen() && controller->model().tab() == NotchTab::agents) {
      return true;
    }
  }
  return false;
}

bool NotchManager::isAnyIslandOpen() const {
  for (const auto& [id, controller] : controllers_) {
    if (controller->model().isOpen()) return true;
  }
  return false;
}

bool NotchManager::isPointerOverOpenIsland() const {
  for (const auto& [id, controller] : controllers_) {
    if (controller->isPointerOverOpenIsland()) return true;
  }
  return false;
}

bool NotchManager::isTyping() const {
  for (const auto& [id, controller] : controllers_) {
    // Both must hold for the same surface: a focused text field in a window without the keyboard
    // is not typing.
    if (controller->surface().isKey() && controller->surface().hasTextFocus()) return true;
  }
  return false;
}

void NotchManager::closeAutomaticallyOpened() {
  for (const auto& [id, controller] : controllers_) {
    if (controller->model().isOpen() && controller->model().openedAutomatically()) {
      controller->closeIsland();
    }
  }
}

void NotchManager::showBriefly(NotchTab tab, double seconds) {
  NotchWindowController* controller = primaryController();
  if (!controller) return;
  controller->open(tab, /*automatic=*/true);
  // Read after opening, so the token includes this opening. If it is 5 and something opens the
  // island again, the count becomes 6 and this timer does nothing.
  const int token = controller->openCount();
  QPointer<NotchWindowController> target(controller);
  context_.scheduler->after(seconds, [target, token] {
    if (!target || target->openCount() != token) return;
    // An island the user has taken over since, by moving the pointer onto it, is no longer marked
    // automatic and stays open.
    if (target->model().isOpen() && target->model().openedAutomatically()) target->closeIsland();
  });
}
