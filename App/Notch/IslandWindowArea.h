#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <vector>

// What part of the island's 820 × 560 panel the X window covers. The window is kept no larger
// than what is drawn and what takes the pointer, so that no invisible area can catch clicks
// where the input region is not honoured (XWayland passes no clicks through it to Wayland
// windows). All rectangles are in the same global coordinates.
namespace IslandWindowArea {

// Room around the island's outline for what is drawn outside it while it animates: the
// springs overshoot their target size, and the open island's shadow (24 points below it).
inline constexpr int kMargin = 32;
// The same for the closed island, whose springs (the hover's growth, wings and bubbles) move
// it by far less, and which casts no shadow.
inline constexpr int kClosedMargin = 8;

// The window's frame: the island's shape and every extra rectangle (open pop-ups, menus and
// tooltips drawn in the island's window), grown by `margin`, inside `panel`. The island's
// shape alone decides when there are no extras. An empty shape and no extras give a small
// frame at the top centre of the panel, so the window always exists somewhere sensible.
QRect frame(const QRect& panel, const QRegion& islandShape, const std::vector<QRectF>& extras,
            int margin = kMargin);

// `frame` grown until its edges lie on whole device pixels of a screen whose top left corner
// is `screenOrigin` and whose scale is `devicePixelRatio` (at 125 % a point is 1.25 pixels,
// so only every fourth point starts a pixel). A window placed on half a pixel is moved by
// the window system to a whole one, and everything drawn in it blurs or shifts against its
// input region. A scale that reaches a whole pixel only after many points leaves `frame` as
// it is.
QRect onWholePixels(const QRect& frame, const QPoint& screenOrigin, qreal devicePixelRatio);

// The offset of the panel's drawing in a window at `frame`, `panelOffset` in points, rounded
// to whole device pixels at `devicePixelRatio`.
QPointF panelOffsetOnWholePixels(const QPoint& panelOffset, qreal devicePixelRatio);

// The region that takes the pointer: the island's hit region and every extra rectangle.
QRegion inputRegion(const QRegion& hitRegion, const std::vector<QRectF>& extras);

}  // namespace IslandWindowArea
