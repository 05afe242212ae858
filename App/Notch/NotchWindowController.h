#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <functional>
#include <memory>
#include <optional>

#include "Notch/IslandSurface.h"
#include "Notch/NotchGeometry.h"
#include "Notch/NotchStateMachine.h"
#include "Support/NotchTab.h"

class DragSource;
class IslandSurface;
class LocalEventMonitor;
class LockScreenSpace;
class NotchViewModel;
class NotchWindowController;
class PointerSource;
class PopupWatcher;
class Preferences;
class Scheduler;

// What every island of the application shares. All borrowed; everything must outlive the
// controllers.
struct NotchContext {
  Preferences* prefs = nullptr;
  Scheduler* scheduler = nullptr;
  // Where the pointer is, and the desktop's pointer events.
  PointerSource* pointer = nullptr;
  const DragSource* drag = nullptr;
  // Menus and pop-ups of the application; null means none ever shows.
  const PopupWatcher* popups = nullptr;
  // AppModel::isEditingText; null means never.
  bool* editingText = nullptr;
  // The space above the lock screen; null means none.
  LockScreenSpace* lockScreen = nullptr;
  // Makes the window an island is drawn in, for its model.
  std::function<std::unique_ptr<IslandSurface>(NotchViewModel&, NotchWindowController&)>
      makeSurface;
  // Also watch the application's own events (pointer over the island's window, Escape).
  bool watchApplicationEvents = true;
};

// One island: its model, its window and its behaviour, for one screen. Made by the manager for
// each screen that shows the island, and moved (not re-made) when that screen changes.
// Main thread only.
class NotchWindowController : public QObject {
  Q_OBJECT

 public:
  // Builds the model for `screen` with the current notch width, the window at the top centre
  // of the screen, ordered front, in the lock-screen space when the user wants the island
  // there, and starts listening to the pointer.
  NotchWindowController(const ScreenInfo& screen, const NotchContext& context,
                        QObject* parent = nullptr);
  ~NotchWindowController() override;

  // The island's outline in global coordinates, at the model's target size and radii.
  static QRegion outlineRegion(const QRectF& screenFrame, const NotchViewModel& model);
  // The same for an outline as drawn.
  static QRegion outlineRegion(const IslandSurface::Outline& outline);

  // The screen changed size or place: the notch size follows and the window moves; every
  // other state stays.
  void update(const ScreenInfo& screen);

  // See NotchStateMachine::open and closeIsland.
  void open(std::optional<NotchTab> tab, bool automatic);
  void closeIsland();
  int openCount() const { return machine_->openCount(); }
  // The island is open and the pointer lies within its open rectangle grown by 12 points.
  bool isPointerOverOpenIsland() const;

  // Hides the window for good; the manager drops the controller right after.
  void orderOut();

  NotchViewModel& model() const { return *model_; }
  IslandSurface& surface() const { return *surface_; }
  NotchStateMachine& machine() const { return *machine_; }
  const ScreenInfo& screen() const { return screen_; }

 Q_SIGNALS:
  // The island has handled an event of the desktop's pointer.
  void pointerHandled();

 private:
  // The closed island's size follows the notch and the hover state. The closed content,
  // once it exists, widens it further.
  void updateClosedSize();
  // Tells the window the island's outline at its target size and radii, and as drawn now, for
  // a desktop that cannot blend the window's transparent rest away.
  void updateVisibleShape();

  const NotchContext context_;
  ScreenInfo screen_;
  NotchViewModel* model_;  // child
  std::unique_ptr<IslandSurface> surface_;
  std::unique_ptr<NotchStateMachine> machine_;
  LocalEventMonitor* localEvents_ = nullptr;  // child
  // The island was ordered front by an open since the event loop last turned.
  bool orderedFrontThisTurn_ = false;
};
