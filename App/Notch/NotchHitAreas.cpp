/*
 * Turns an island's sizes into the rectangles and regions that pointer handling tests, placed from
 * the screen's horizontal centre and top edge. The overloads that take a model read its sizes and
 * bubble list and pass them to the plain geometry functions, so both forms agree. Nothing is
 * stored, so a caller must ask again once the model or the screen has changed.
 */
#include "Notch/NotchHitAreas.h"

#include <algorithm>

#include "Notch/NotchGeometry.h"
#include "Notch/NotchViewModel.h"

namespace NotchHitAreas {

QRectF openIsland(const QRectF& screen, QSizeF targetSize) {
  return {screen.center().x() - targetSize.width() / 2, screen.top(), targetSize.width(),
          targetSize.height()};
}

QRectF closedHot(const QRectF& screen, QSizeF closedSize, QSizeF notchSize) {
  // With a 200 × 26 closed island, a narrower notch and a screen spanning x 0 to 1920 from y 0,
  // the result covers x 852 to 1068 and y −2 to 28.
  const double w = std::max(closedSize.width(), notchSize.width());
  const double h = closedSize.height();
  return {screen.center().x() - w / 2 - 8, screen.top() - 2, w + 16, h + 4};
}

std::vector<QRectF> bubbles(const QRectF& screen, QSizeF notchSize, QSizeF closedSize, int count) {
  const double n = notchSize.height();
  const double c = closedSize.width();
  const double midX = screen.center().x();
  std::vector<QRectF> rects;
  // For a notch height of 26, a closed width of 200 and a centre at 960, the left bubble spans 830
  // to 854 and the right one 1066 to 1090.
  if (count >= 1) rects.emplace_back(midX - c / 2 - 6 - (n - 2), screen.top(), n - 2, n);
  if (count >= 2) rects.emplace_back(midX + c / 2 + 6, screen.top(), n - 2, n);
  return rects;
}

QRectF grownBubble(const QRectF& bubble) { return NotchGeometry::grown(bubble, 4, 2); }

QRectF bubbleDisc(const QRectF& bubble) {
  const double side = bubble.width();
  return {bubble.left(), bubble.center().y() - side / 2, side, side};
}

QRectF bubbleWaveform(const QRectF& bubble) {
  constexpr double kWidth = 15, kHeight = 12, kReach = 12;
  const QPointF centre = bubbleDisc(bubble).center();
  return {centre.x() - kWidth / 2 - kReach, centre.y() - kHeight / 2 - kReach, kWidth + 2 * kReach,
          kHeight + 2 * kReach};
}

QRectF dragZone(const QRectF& screen) {
  return {screen.center().x() - 260, screen.top(), 520, 180};
}

QRectF openIsland(const QRectF& screen, const NotchViewModel& model) {
  return openIsland(screen, model.targetSize());
}

QRectF closedHot(const QRectF& screen, const NotchViewModel& model) {
  return closedHot(screen, model.closedSize(), model.notchSize());
}

std::vector<QRectF> bubbles(const QRectF& screen, const NotchViewModel& model) {
  if (model.isOpen()) return {};
  const int count = std::min(int(model.secondaries().size()), kMaxBubbles);
  return bubbles(screen, model.notchSize(), model.closedSize(), count);
}

QRegion bubblesOverhang(const QRectF& screen, const NotchViewModel& model) {
  const auto rects = bubbles(screen, model);
  QRegion region;
  for (size_t i = 0; i < rects.size(); ++i) {
    // Rectangle i belongs to secondary i, and there are at most as many rectangles as secondaries,
    // so at() stays in range.
    if (model.secondaries().at(qsizetype(i)) == QLatin1String("music")) {
      region += bubbleWaveform(rects[i]).toAlignedRect();
    }
  }
  return region;
}

bool inClosedArea(const QRectF& screen, const NotchViewModel& model, const QPointF& point) {
  if (NotchGeometry::contains(closedHot(screen, model), point)) return true;
  const auto rects = bubbles(screen, model);
  return std::any_of(rects.begin(), rects.end(), [&](const QRectF& bubble) {
    return NotchGeometry::contains(grownBubble(bubble), point);
  });
}

QRegion closedArea(const QRectF& screen, const NotchViewModel& model) {
  // toAlignedRect() rounds outwards to whole pixels, so the region can reach slightly past the
  // exact rectangles that inClosedArea() tests.
  QRegion region(closedHot(screen, model).toAlignedRect());
  for (const QRectF& bubble : bubbles(screen, model)) {
    region += grownBubble(bubble).toAlignedRect();
  }
  return region;
}

}  // namespace NotchHitAreas
