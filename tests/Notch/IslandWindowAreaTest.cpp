#include <gtest/gtest.h>

#include <cmath>

#include "Notch/IslandWindowArea.h"

namespace island_window_area {
namespace {

struct Placement {
  double ratio;
  QPoint screenOrigin;
  QRect frame;
  QRect expected;
};

// The window's frame grows to the nearest edges that are whole device pixels, counted from
// the screen's corner; at whole scales it stays as it is.
TEST(IslandWindowArea, FrameGrowsToWholeDevicePixels) {
  const Placement cases[] = {
      {1.0, {0, 0}, QRect(311, 0, 233, 81), QRect(311, 0, 233, 81)},
      {2.0, {0, 0}, QRect(311, 0, 233, 81), QRect(311, 0, 233, 81)},
      {1.25, {0, 0}, QRect(311, 0, 233, 81), QRect(308, 0, 236, 84)},
      {1.5, {0, 0}, QRect(311, 1, 233, 81), QRect(310, 0, 234, 82)},
      {1.25, {1442, 0}, QRect(1753, 0, 233, 81), QRect(1750, 0, 236, 84)},
      // No small count of points makes whole pixels: left alone.
      {1.1, {0, 0}, QRect(311, 0, 233, 81), QRect(311, 0, 233, 81)},
  };
  for (const Placement& placement : cases) {
    SCOPED_TRACE(placement.ratio);
    const QRect frame =
        IslandWindowArea::onWholePixels(placement.frame, placement.screenOrigin, placement.ratio);
    EXPECT_EQ(frame, placement.expected);
    EXPECT_TRUE(frame.contains(placement.frame));
  }
}

TEST(IslandWindowArea, PanelOffsetLandsOnWholeDevicePixels) {
  for (const double ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
    SCOPED_TRACE(ratio);
    const QPointF offset = IslandWindowArea::panelOffsetOnWholePixels(QPoint(-311, -3), ratio);
    EXPECT_DOUBLE_EQ(offset.x() * ratio, std::round(offset.x() * ratio));
    EXPECT_DOUBLE_EQ(offset.y() * ratio, std::round(offset.y() * ratio));
    EXPECT_LE(std::abs(offset.x() + 311) * ratio, 0.5 + 1e-9);
    EXPECT_LE(std::abs(offset.y() + 3) * ratio, 0.5 + 1e-9);
  }
}

}  // namespace
}  // namespace island_window_area
