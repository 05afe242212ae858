#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Support/NotchTab.h"

class DragSource;
class IslandSurface;
class NotchViewModel;
class PointerSource;
class Preferences;
class ScheduledWork;
class Scheduler;

// What an island's behaviour reads and writes outside its own model and window. Everything is
// borrowed and must outlive the state machine.
struct IslandEnvironment {
  Preferences* prefs = nullptr;    // openOnHover, hoverDelay, shelfEnabled
  Scheduler* scheduler = nullptr;  // the hover opening and the delayed close
  const PointerSource* pointer = nullptr;
  const DragSource* drag = nullptr;
  // A menu or a pop-up of the application is showing; empty means never.
  std::function<bool()> isShowingPopup;
  // AppModel::isEditingText: text is being typed in the island; null means never.
  bool* editingText = nullptr;
};

// Runs one island from the pointer: the hover state, opening on a click or after the hover
// delay, opening the shelf for a file dragged towards the notch, and closing on a click
// outside, on Escape or when the pointer leaves an island the user opened, also by the island
// shrinking away from a still pointer. An island that the program opened (automatic) stays
// open while the pointer is elsewhere until the pointer has moved over it once.
//
// The states are combinations of the model's isOpen, isHovering and openedAutomatically and
// of the two pending work items; nothing else is stored. The pointer position is always read
// from the pointer source at the moment of handling, never taken from an event. The surface's
// input region always equals inputRegion(): the island's hit area (the open island grown by 2
// points, or the closed island's area with its bubbles) with the island's open menus. While a
// menu of the island is open, the island stays open.
//
// Main thread only. Pending work holds the machine weakly and does nothing once it is gone.
class NotchStateMachine {
 public:
  // What reached the island: pointer events from either source, and key presses of the
  // application, which only make the island look at the pointer again.
  enum class Event { moved, pressed, dragged, key };

  NotchStateMachine(NotchViewModel& model, IslandSurface& surface, IslandEnvironment environment);
  ~NotchStateMachine();
  NotchStateMachine(const NotchStateMachine&) = delete;
  NotchStateMachine& operator=(const NotchStateMachine&) = delete;

  // The frame of the island's screen (global coordinates). Updates the input region.
  void setScreenFrame(const QRectF& frame);
  const QRectF& screenFrame() const { return screen_; }

  // One event from the desktop or the application. `onWindowAt`: the event reached the
  // island's own window there (global coordinates, as the window's views see it), which is
  // taken for the pointer's position: under XWayland the server's pointer position can lag
  // behind a window that just moved or grew, while the window's own events match its views.
  void handle(Event event, std::optional<QPointF> onWindowAt = std::nullopt);
  // Escape pressed in the application: closes an open island unless text is being edited or
  // one of its menus is open (the menu closes first); true when it did, and the key must then
  // go no further.
  bool handleEscape();
  // A press in the application: ends the island's text editing unless it fell on a text field.
  void endEditingIfClickedAway();
  // Takes the focus from the island's text field and clears the editing flag.
  void endEditing();
  // The pointer left the island's window where the desktop's pointer events stop at our
  // windows (XWayland over Wayland windows): nothing tells where it went, so a hovered closed
  // island stops hovering, and an open island that the user has moved over closes after the
  // hover delay unless the pointer comes back, a pop-up shows or text is being edited. An
  // island the program opened and the pointer never visited stays open. `moving`: the pointer
  // was on its way when it left; enters at once after such a leave are XWayland replaying the
  // crossings of that motion (under kwin_wayland), and do not bring it back.
  void pointerLeft(bool moving = false);
  // The island's window lost the keyboard it held to the user's doing elsewhere: text editing
  // ends, and an island the user opened closes after the hover delay unless a pop-up still
  // shows or, when the pointer is not known to be `pointerGone`, the pointer is over it.
  void keyboardLost(bool pointerGone);
  // The pointer came back over the island's window, `at` (global) where known: a close that
  // pointerLeft() set off is called off (XWayland also reports a leave and an enter when the
  // window changes size). An enter a while after the leave at the very place the pointer left
  // is the window growing over that stale place, and the pointer stays gone.
  void pointerEntered(std::optional<QPointF> at = std::nullopt);

  // Opens the island on `tab`, or switches the open island to it. No tab keeps the open
  // island's tab, or takes the model's primary tab when opening (and the last tab when that is
  // none too). A program's opening (automatic) of a closed island marks it so; any opening by
  // the user makes the island the user's.
  void open(std::optional<NotchTab> tab, bool automatic);
  // Closes the island, or ends the hover state; nothing when neither.
  void closeIsland();
  // Closes the island `delay` seconds from now if the pointer is then outside it and no pop-up
  // shows. Nothing while text is being edited or while a close is already pending.
  void scheduleClose(double delay);
  // A primary-button drag at `position`: opens the shelf when a file is dragged into the zone
  // at the top of the screen, and closes the shelf when the drag leaves it far enough. While
  // a drag that may carry a file is under way, the zone takes it (inputRegion()), so that a
  // source that names its data only to the window under the pointer names it to the island's
  // drop area, whose taking the drag (the model's isDropTargeted) says that it qualifies.
  void handleDrag(const QPointF& position);
  // Brings the surface's input region in line with the island's hit area.
  void updateMouseIgnoring();

  // Raised by one on every open(); lets a delayed close see whether the island was opened
  // again since.
  int openCount() const { return openCount_; }
  bool hasPendingClose() const;
  bool hasPendingHover() const;

  // The hit area for the island's state now: the open island grown by 2, else the closed area.
  QRegion hitRegion() const;
  // What takes the pointer now: hitRegion() with the island's open menus
  // (IslandSurface::openPopupsRegion) and, during a drag that may bring a file, the drag
  // zone; in global coordinates. The window must cover it.
  QRegion inputRegion() const;
  // The pointer is elsewhere than at the last handled event.
  bool hasPointerMoved() const;
  // A handled event found the pointer at a new place within the last `milliseconds`.
  bool hasMovedWithin(int milliseconds) const;
  // The pointer left the island's window for where the desktop's pointer events do not
  // reach (pointerLeft()), and no event has told where it is since: the pointer source's
  // position is stale.
  bool isPointerGone() const { return pointerGone_; }
  // The island is open or hovered.
  bool isShown() const;
  // Where the pointer is matters to the island now: it is open or hovered, and the pointer is
  // not known to be gone.
  bool followsPointerOnIsland() const;
  // The open island's rectangle, from the model's target size.
  QRectF openRect() const;

 private:
  QPointF pointer() const;
  bool isEditing() const;
  bool isShowingPopup() const;
  bool pressLandsOnIsland(const QPointF& p) const;
  // What the drag under way offers the shelf: nothing (no new data since the press, or only
  // data the shelf does not take), something it takes, or data whose types the source has not
  // named to the desktop.
  enum class DragContent { none, shelf, unnamed };
  DragContent dragContent() const;
  // The drag under way is over (a move without the button, or a new press).
  void endDrag();
  bool onClosedIsland(const QPointF& p) const;
  // A press beside the island and its open menus closes the menus; true when it did.
  bool closeMenusOnPressAway(const QPointF& p);
  // The island's drop area took or let go of a hovering drag.
  void dropTargetedChanged();
  // The island took the drag under way for what it offers: the drag qualifies, and in the
  // zone beside the closed island it opens the shelf at once (true when it did so).
  bool islandTookDrag();
  // The open island changed size: one that shrank away from the pointer closes after the
  // hover delay as if the pointer had left it, with the same exceptions.
  void openSizeChanged();
  static void cancel(std::shared_ptr<ScheduledWork>& work);

  NotchViewModel& model_;
  IslandSurface& surface_;
  const IslandEnvironment env_;
  QRectF screen_;

  std::shared_ptr<ScheduledWork> hoverWork_;
  std::shared_ptr<ScheduledWork> dropWork_;  // opens the shelf for a drag the drop area holds
  std::shared_ptr<ScheduledWork> closeWork_;
  // Marks, shortly after pointerLeft(), that the leave came from the pointer going.
  std::shared_ptr<ScheduledWork> goneWork_;
  bool goneAWhile_ = false;
  bool leftMoving_ = false;  // the last leave came on the pointer's way out
  static constexpr double kEnterAfterResizeSeconds = 0.25;
  int dragChangeCountAtMouseDown_ = 0;
  bool mouseDownInsideIsland_ = false;
  bool zoneTakesDrag_ = false;      // the drag zone is part of the input region
  bool dropAreaTookDrag_ = false;   // the island took the drag under way (islandTookDrag)
  bool trackingDrag_ = false;       // pointer events follow the drag under way
  int openCount_ = 0;
  std::optional<QRegion> appliedRegion_;
  std::optional<QRectF> sizedOpenRect_;  // the open island's rectangle at its last size
  QPointF lastPointer_{-1e9, -1e9};
  QElapsedTimer sinceMoved_;  // since a handled event found the pointer at a new place
  bool pointerGone_ = false;

  std::vector<QMetaObject::Connection> connections_;
  // Pending work holds this weakly.
  std::shared_ptr<NotchStateMachine*> self_;
};
