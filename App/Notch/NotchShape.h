#pragma once

#include <QPainterPath>
#include <QRectF>

// The island's outline: a body with rounded bottom corners whose top edge flares outwards
// into the screen's top edge with two small curves, so that the island seems to grow out of
// the top of the screen. Drawn in y-down coordinates: the rectangle's top is the screen edge.
namespace NotchShape {

// The radii actually used for a rectangle: the top curves are at most a quarter of the width,
// the bottom corners at most half the height and half the body's width.
struct Radii {
  double top = 0;
  double bottom = 0;
};
Radii effectiveRadii(const QRectF& rect, double topRadius, double bottomRadius);

// The outline filling `rect`. The body is `top` narrower than `rect` on each side; only the
// top edge spans the full width. A rectangle of zero height gives a path with no area.
QPainterPath path(const QRectF& rect, double topRadius, double bottomRadius);

}  // namespace NotchShape
