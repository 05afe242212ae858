#include "Notch/IslandWindowArea.h"

namespace IslandWindowArea {

QRect frame(const QRect& panel, const QRegion& islandShape, const std::vector<QRectF>& extras) {
  QRect bounds = islandShape.boundingRect();
  for (const QRectF& extra : extras) bounds |= extra.toAlignedRect();
  if (bounds.isEmpty()) bounds = QRect(panel.center().x(), panel.top(), 1, 1);
  const QRect grown = bounds.adjusted(-kMargin, -kMargin, kMargin, kMargin) & panel;
  return grown.isEmpty() ? QRect(panel.center().x(), panel.top(), 1, 1) : grown;
}

QRegion inputRegion(const QRegion& hitRegion, const std::vector<QRectF>& extras) {
  QRegion region = hitRegion;
  for (const QRectF& extra : extras) region += extra.toAlignedRect();
  return region;
}

}  // namespace IslandWindowArea
