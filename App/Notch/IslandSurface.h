#pragma once

#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QStringList>
#include <vector>
#include <functional>
#include <optional>

class QScreen;
class QWindow;

// The window that one island is drawn in: a transparent panel of 820 × 560 points at the top
// centre of its screen that takes the pointer only over the island. The panel is where the
// island's views are laid out; the real window may cover only the part of it that is drawn.
// The controller talks to it only through this interface; tests use a fake. Main thread only.
class IslandSurface {
 public:
  static constexpr int kWidth = 820;
  static constexpr int kHeight = 560;

  virtual ~IslandSurface() = default;

  // The panel's frame for a screen whose frame is `screenFrame`: centred horizontally and
  // touching the screen's top edge.
  static QRectF frameFor(const QRectF& screenFrame) {
    return {screenFrame.center().x() - kWidth / 2.0, screenFrame.top(), double(kWidth),
            double(kHeight)};
  }

  // Moves the panel to `frame` (global coordinates) on `screen`, which may be null.
  virtual void place(const QRectF& frame, QScreen* screen) = 0;
  // The part of the panel that takes pointer events, in global coordinates; clicks anywhere
  // else on the panel reach the windows below.
  virtual void setInputRegion(const QRegion& region) = 0;
  // The part of the panel that is drawn once the island rests, in global coordinates; an empty
  // region means the whole panel (a compositor blends the transparent rest away).
  virtual void setVisibleShape(const QRegion& region) = 0;
  // The island's outline as drawn in the frame under way while its springs move it: its
  // rectangle in global coordinates and its radii.
  struct Outline {
    QRectF rect;
    double topRadius = 0;
    double bottomRadius = 0;
  };
  // The outline the window's shape follows frame by frame, on whole pixels; none where the shape is not drawn
  // moving (a compositor blends the window's transparent rest away, or a fake that draws
  // nothing): the shape then stands at the island's resting outline.
  virtual std::optional<Outline> drawnOutline() const { return std::nullopt; }
  // Called when drawnOutline() changed, at most once per frame and before that frame is shown;
  // set by the controller.
  std::function<void()> onOutlineDrawn;
  // The part of the panel drawn now, in global coordinates: the visible shape with the
  // island's outline where it is drawn in this frame (drawnOutline()). What the window shows
  // while no compositor blends its transparent rest away; the visible shape still decides
  // how large the window is.
  virtual void setDrawnShape(const QRegion& region) { (void)region; }
  // What is drawn beyond the visible shape, in global coordinates (a music bubble's waveform
  // reaches beyond its disc): the window covers it too, for a compositor to show it; without
  // one it stays cut to the shape.
  virtual void setOverhang(const QRegion& region) { (void)region; }
  // Shows the panel above every window, without taking the focus.
  virtual void orderFront() = 0;
  // Hides the panel; it can be ordered front again.
  virtual void orderOut() = 0;

  // The panel has the keyboard focus.
  virtual bool isKey() const = 0;
  // Takes the keyboard focus, which the panel normally refuses, so that a text field in it
  // gets typing; resignKey() gives it back.
  virtual void makeKey() {}
  // Gives the keyboard focus back to whoever had it.
  virtual void resignKey() = 0;
  // A text field in the panel takes typing now.
  virtual bool hasTextFocus() const = 0;
  // The item under `globalPosition` in the panel is a text field (or part of one).
  virtual bool isTextInputAt(const QPointF& globalPosition) const = 0;
  // Takes the focus from the text field that has it.
  virtual void clearTextFocus() = 0;

  // Rectangles drawn in the panel outside the island that must take the pointer too (open
  // menus, pop-ups, tooltips), in the panel's own coordinates (0,0 is its top-left corner).
  // The window grows to cover them. An empty list when none is open.
  virtual void setPopupAreas(const std::vector<QRectF>& areas) { (void)areas; }
  // How far the window stands from where it was placed, while something else has moved it
  // and it is not back yet. Pointer positions are taken back by this much before they are
  // compared with the island's areas, which are computed for the placed window.
  virtual QPointF displacement() const { return {}; }
  // The island's own open menus, which its views draw inside the window but beyond the
  // island's outline, in global coordinates; empty when none is open. A menu whose submenu
  // is open counts with it. Help tags are not counted: they take no input. While a menu is open the island takes the pointer over it
  // and stays open.
  virtual QRegion openPopupsRegion() const { return {}; }
  // Called after every change of openPopupsRegion(); set by the island's state machine.
  std::function<void()> onPopupsChanged;
  // Closes the island's open menus; nothing when none is open. `pressTime` is the X server's
  // time of the press beside the island that closes them (0 when none or unknown): the
  // keyboard a menu took goes back as of just before that press, so that the window manager
  // that focuses the pressed window keeps it there, whichever of the two requests comes first.
  virtual void closePopups(quint32 pressTime) { (void)pressTime; }
  // The panel had the keyboard and lost it to the user's doing elsewhere (a press beside the
  // island, another window or workspace taking the keyboard); set by the state machine, which
  // ends the editing of text and lets the island close. `pointerGone`: the pointer is known to
  // be beside the island, wherever the pointer source says it is. Called after the menus were
  // told to close and before the keyboard is given back.
  std::function<void(bool pointerGone)> onKeyboardLost;
  // A drag came over a part of the panel that takes the pointer without being drawn (no
  // compositor: the window is shaped to the island), offering `types`; set by the state
  // machine. Over the drawn island a drag reaches the views' drop area instead.
  std::function<void(const QStringList& types)> onDragEntered;

  // The underlying window, or null for a fake.
  virtual QWindow* window() const = 0;
  // The surface's views size the closed island from its content and keep the model's closed
  // size, bubbles and opening tab themselves; otherwise the controller sizes a bare notch.
  virtual bool drawsClosedContent() const { return false; }
};
