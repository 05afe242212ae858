#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QSet>
#include <memory>
#include <optional>
#include <vector>

#include "Notch/IslandSurface.h"

class IslandViews;
class NotchViewModel;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class StackingGuard;
class UndrawnInputWindow;
class WindowCoverage;

// The island's window on the desktop: a frameless, transparent Qt Quick window that no window
// manager handles (override-redirect on X11: it is not framed, moved, listed, focused or put
// in a layer), showing NotchRootView for one island's model, in the QML engine it is handed (every
// island shares the application's one engine).
//
// The views are laid out on the 820 × 560 panel given to place(); the window covers only the
// part of the panel that the island, its bubbles and its open pop-ups need
// (IslandWindowArea::frame), and the view is shifted inside it. The window grows at once, with
// room for the springs, and shrinks only once they have settled, so an animation is never cut
// off; at rest it covers no more than the closed island, or the open one with its shadow. Its
// input region is the island's hit area and its visible shape the island's outline while no
// compositor blends its transparent rest away, both in the window's own coordinates; the
// shape follows the outline as the springs draw it, read before each frame is drawn and set
// when it moved by a whole pixel (the content fades over the island's own black). Without
// a compositor an invisible window below it takes the input region's undrawn rest
// (UndrawnInputWindow), for presses and drags.
//
// The window is raised when shown, when it grows and whenever a managed window (on a bare X
// server: any plain window, ours too) is stacked over it, never over a screen locker nor while
// the screen is locked (StackingGuard). When something moves or resizes it, it is put back;
// meanwhile displacement() tells how far off it stands. While other windows cover it, its
// indicators stand still (WindowCoverage, IndicatorGate). Off X11 the X-specific parts do
// nothing.
//
// The views' menus are Qt Quick popups inside the window: an open one is part of what the
// window covers and of its input region, and while one is open the window takes the keyboard,
// so that the menu can be used with it, and gives it back when the last one closes. A menu
// closes when the window loses the keyboard it took for the menu (another window or
// workspace took it). Under XWayland on a compositor with layer-shell the keyboard is taken
// from the compositor instead (WaylandInputLayer), which also reports presses beside the
// island: the keys are handed to the window, and a press elsewhere closes the menus and gives
// the keyboard back. Main thread only.
class QuickIslandSurface final : public IslandSurface {
 public:
  // Makes the window and its root view for `model` in `engine` (both must outlive the
  // surface; the engine must know the views' module), drawing from `views` (owned; null
  // draws the bare outline); the window is not shown until orderFront(). A root view that
  // fails to load is logged and leaves an empty transparent window.
  QuickIslandSurface(QQmlEngine& engine, NotchViewModel& model,
                     std::unique_ptr<IslandViews> views);
  QuickIslandSurface(QQmlEngine& engine, NotchViewModel& model);
  ~QuickIslandSurface() override;

  void place(const QRectF& frame, QScreen* screen) override;
  void setInputRegion(const QRegion& region) override;
  void setVisibleShape(const QRegion& region) override;
  void setOverhang(const QRegion& region) override;
  std::optional<Outline> drawnOutline() const override;
  void setDrawnShape(const QRegion& region) override;
  void orderFront() override;
  void orderOut() override;
  bool isKey() const override;
  void makeKey() override;
  void resignKey() override;
  bool hasTextFocus() const override;
  bool isTextInputAt(const QPointF& globalPosition) const override;
  void clearTextFocus() override;
  void setPopupAreas(const std::vector<QRectF>& areas) override;
  QPointF displacement() const override;
  QWindow* window() const override;
  QRegion openPopupsRegion() const override;
  void closePopups(quint32 pressTime) override;
  bool drawsClosedContent() const override { return views_ != nullptr; }

  // The window's frame as last placed (global coordinates); the real window follows it.
  QRect windowFrame() const { return frame_; }
  // In the window's own coordinates, as last applied.
  const QRegion& inputRegion() const { return inputRegion_; }
  const QRegion& visibleShape() const { return visibleShape_; }

 private:
  // Works out the window's frame from what is drawn and applies it with the regions; a smaller
  // frame, and the frame at rest, are taken only once `settled`.
  void relayout(bool settled = false);
  void applyFrame(const QRect& frame);
  // Puts the shown window above every other, unless the screen is locked (StackingGuard).
  void raise();
  void applyRegions();
  // Reads the island's outline from the frame under way and tells the controller when it
  // moved by a whole pixel.
  void followDrawnOutline();
  // Puts the island's view at the panel's place in the window.
  void placeRoot();
  void applyVisibleShape();
  // Without a compositor, the input region beyond the visible shape takes the pointer through
  // the window below this one.
  void coverUndrawnInput();
  // Moves the window back to frame_ when something else moved it.
  void putBack();
  // Finds the layer the views' popups are drawn in and follows each popup on it.
  void watchPopups();
  void popupsChanged();
  QQuickItem* popupLayer() const;
  // The window's input region in global coordinates: where the compositor's input layer lets
  // the pointer through to the window.
  QRegion globalInputRegion() const;
  // A key the compositor's input layer took for the window.
  void deliverKey(quint32 keysym, quint32 text, bool pressed, Qt::KeyboardModifiers modifiers);
  // The user pressed or went elsewhere while the window held the keyboard; `pointerGone`
  // when the press is known to have been beside the island; `leaveFocus` when the window
  // manager moves the focus itself, which is then not handed back.
  void keyboardLost(bool pointerGone, bool leaveFocus);

  NotchViewModel& model_;
  std::unique_ptr<IslandViews> views_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> root_;
  QPointer<QQuickItem> islandItem_;  // the island's surface in root_, whose outline is drawn
  StackingGuard* stacking_ = nullptr;  // child of the window; made when first shown
  WindowCoverage* coverage_ = nullptr;  // child of the window; made when first shown
  std::unique_ptr<UndrawnInputWindow> undrawnInput_;
  // Global coordinates, as given.
  QRect panel_;
  QRegion hitRegion_;
  QRegion islandShape_;
  std::optional<QRegion> drawnShape_;  // none until the controller draws: the visible shape
  // The outline of the frame under way on whole pixels and radii, as last reported.
  std::optional<Outline> drawnOutline_;
  QRegion overhang_;
  std::vector<QRectF> popupAreas_;  // the panel's coordinates
  QRect frame_;                     // the window's frame as placed
  QTimer shrinkLater_;              // a smaller frame waits for the springs to settle
  int putBacks_ = 0;                // within the second that putBacksSince_ started
  QElapsedTimer putBacksSince_;
  // In the window's own coordinates, as applied.
  QRegion inputRegion_;
  QRegion visibleShape_;
  bool tookFocus_ = false;       // makeKey() took the focus and resignKey() has not given it back
  bool focusForPopup_ = false;   // the focus was taken for an open menu
  bool activeForPopup_ = false;
  bool focusTakenAway_ = false;  // another window took the focus the window held  // the window became active while a menu it took the focus for is open
  QSet<QQuickItem*> watchedPopups_;
  bool tearingDown_ = false;     // the destructor runs: the window's callbacks do nothing
  uint32_t previousFocus_ = 0;   // the X window that had the focus before
  // The X time of the press beside the island that closed the menus; 0 when none did. The
  // focus goes back as of just before it.
  uint32_t closingPressTime_ = 0;
};
