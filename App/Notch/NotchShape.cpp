/*
 * Builds the island's outline as one closed path, after limiting the requested radii to what the
 * rectangle can hold.
 */
#include "Notch/NotchShape.h"

#include <algorithm>

namespace NotchShape {

Radii effectiveRadii(const QRectF& rect, double topRadius, double bottomRadius) {
  Radii radii;
  // The top radius is settled first because the body's width depends on it. A 20 × 12 rectangle
  // asked for 6 and 10 gets 5 and 5, the body being 10 wide.
  radii.top = std::max(0.0, std::min(topRadius, rect.width() / 4));
  radii.bottom = std::max(
      0.0, std::min({bottomRadius, rect.height() / 2, (rect.width() - 2 * radii.top) / 2}));
  return radii;
}

QPainterPath path(const QRectF& rect, double topRadius, double bottomRadius) {
  const auto [t, b] = effectiveRadii(rect, topRadius, bottomRadius);
  const double left = rect.left();
  const double right = rect.right();
  const double top = rect.top();
  const double bottom = rect.bottom();

  QPainterPath outline;
  outline.moveTo(left, top);
  // The outward top-left curve turns from the screen edge down into the left side.
  outline.quadTo(left + t, top, left + t, top + t);
  outline.lineTo(left + t, bottom - b);
  // Each curve's control point is the square corner it replaces, so it meets both straight edges
  // without a kink.
  outline.quadTo(left + t, bottom, left + t + b, bottom);
  outline.lineTo(right - t - b, bottom);
  outline.quadTo(right - t, bottom, right - t, bottom - b);
  outline.lineTo(right - t, top + t);
  outline.quadTo(right - t, top, right, top);
  outline.closeSubpath();
  return outline;
}

}  // namespace NotchShape
