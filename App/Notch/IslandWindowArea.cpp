/*
 * Turns the island's shape and the extra rectangles into a window frame and an input region.
 * onWholePixels() takes a finished frame and only ever widens it, while panelOffsetOnWholePixels()
 * rounds to the nearest pixel. Everything is computed from the arguments, with no state kept
 * between calls.
 */
#include "Notch/IslandWindowArea.h"

#include <cmath>

namespace IslandWindowArea {

QRect frame(const QRect& panel, const QRegion& islandShape, const std::vector<QRectF>& extras,
            int margin) {
  QRect bounds = islandShape.boundingRect();
  for (const QRectF& extra : extras) bounds |= extra.toAlignedRect();
  // The margin still applies to this single point: 32 gives 65 by 33 points in a large enough
  // panel, which cuts off what lies above its top.
  if (bounds.isEmpty()) bounds = QRect(panel.center().x(), panel.top(), 1, 1);
  const QRect grown = bounds.adjusted(-margin, -margin, margin, margin) & panel;
  // Bounds that lie wholly outside the panel leave an empty intersection.
  return grown.isEmpty() ? QRect(panel.center().x(), panel.top(), 1, 1) : grown;
}

namespace {

// The fewest points that make whole device pixels at `ratio`: 4 at 125 %, 2 at 150 %, 1 at
// whole scales; 1 too when no small count does (the frame is then left alone).
int pointsPerWholePixels(qreal ratio) {
  for (int points = 1; points <= 8; ++points) {
    const qreal pixels = points * ratio;
    if (std::abs(pixels - std::round(pixels)) < 1e-6) return points;
  }
  return 1;
}

// C++ remainders keep the sign of the value, hence the second one: floorTo(-3, 4) is -4, not 0.
int floorTo(int value, int step) { return value - ((value % step) + step) % step; }
int ceilTo(int value, int step) { return floorTo(value + step - 1, step); }

}  // namespace

QRect onWholePixels(const QRect& frame, const QPoint& screenOrigin, qreal devicePixelRatio) {
  const int step = pointsPerWholePixels(devicePixelRatio);
  if (step == 1 || frame.isEmpty()) return frame;
  const QRect local = frame.translated(-screenOrigin);
  const int left = floorTo(local.left(), step);
  const int top = floorTo(local.top(), step);
  // Left plus width is the exclusive edge; QRect::right() is one less. At step 4, left 5 and width
  // 10 become 4 and 12.
  const int right = ceilTo(local.left() + local.width(), step);
  const int bottom = ceilTo(local.top() + local.height(), step);
  return QRect(left, top, right - left, bottom - top).translated(screenOrigin);
}

QPointF panelOffsetOnWholePixels(const QPoint& panelOffset, qreal devicePixelRatio) {
  if (devicePixelRatio <= 0) return panelOffset;
  return QPointF(std::round(panelOffset.x() * devicePixelRatio) / devicePixelRatio,
                 std::round(panelOffset.y() * devicePixelRatio) / devicePixelRatio);
}

QRegion inputRegion(const QRegion& hitRegion, const std::vector<QRectF>& extras) {
  QRegion region = hitRegion;
  for (const QRectF& extra : extras) region += extra.toAlignedRect();
  return region;
}

}  // namespace IslandWindowArea
