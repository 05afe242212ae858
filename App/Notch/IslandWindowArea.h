#pragma once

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

// The window's frame: the island's shape and every extra rectangle (open pop-ups, menus and
// tooltips drawn in the island's window), grown by kMargin, inside `panel`. The island's
// shape alone decides when there are no extras. An empty shape and no extras give a small
// frame at the top centre of the panel, so the window always exists somewhere sensible.
QRect frame(const QRect& panel, const QRegion& islandShape, const std::vector<QRectF>& extras);

// The region that takes the pointer: the island's hit region and every extra rectangle.
QRegion inputRegion(const QRegion& hitRegion, const std::vector<QRectF>& extras);

}  // namespace IslandWindowArea
