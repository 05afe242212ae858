#include <gtest/gtest.h>

#include <QPainterPath>
#include <ostream>

#include "Notch/NotchGeometry.h"
#include "Notch/NotchHitAreas.h"
#include "Notch/NotchShape.h"
#include "NotchFakes.h"

namespace {

struct NotchSizeCase {
  const char* name;
  double panel;  // height the desktop reserves at the top
  double fakeWidth;
  QSizeF expected;
};
void PrintTo(const NotchSizeCase& c, std::ostream* os) { *os << c.name; }

class NotchSize : public ::testing::TestWithParam<NotchSizeCase> {};

// Linux reports no camera housing: the drawn notch is fakeWidth wide and as high as the top
// panel, never less than 26 points.
TEST_P(NotchSize, IsTheDrawnNotchWithTheMinimumHeight) {
  const NotchSizeCase& c = GetParam();
  const ScreenInfo screen = makeScreen(1, QRectF(0, 0, 1440, 900), c.panel);
  EXPECT_EQ(NotchGeometry::notchSize(screen, c.fakeWidth), c.expected);
  EXPECT_FALSE(NotchGeometry::hasPhysicalNotch(screen));
}

INSTANTIATE_TEST_SUITE_P(Screens, NotchSize,
                         ::testing::Values(NotchSizeCase{"panel24", 24, 140, {140, 26}},
                                           NotchSizeCase{"panel30", 30, 140, {140, 30}},
                                           NotchSizeCase{"noPanel", 0, 200, {200, 26}},
                                           NotchSizeCase{
                                               "panelAtTheBottomOnly", -40, 180, {180, 26}},
                                           NotchSizeCase{"tallPanel", 48, 120, {120, 48}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A screen that is not at the origin measures its panel from its own top edge.
TEST(NotchSize, MeasuresFromTheScreensOwnTop) {
  const ScreenInfo screen = makeScreen(1, QRectF(1440, 200, 1920, 1080), 30);
  EXPECT_EQ(NotchGeometry::notchSize(screen, 150), QSizeF(150, 30));
}

TEST(DisplayID, IsStableDistinctAndNeverZero) {
  const quint32 a = NotchGeometry::displayID("DP-1", "Dell", "U2720Q", "ABC123");
  EXPECT_EQ(a, NotchGeometry::displayID("DP-1", "Dell", "U2720Q", "ABC123"));
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, NotchGeometry::displayID("DP-2", "Dell", "U2720Q", "ABC123"));
  EXPECT_NE(a, NotchGeometry::displayID("DP-1", "Dell", "U2720Q", "ABC124"));
  // The fields are kept apart: moving a character across a boundary is another screen.
  EXPECT_NE(NotchGeometry::displayID("ab", "c", "", ""),
            NotchGeometry::displayID("a", "bc", "", ""));
  // A screen that names nothing still gets a number.
  EXPECT_NE(NotchGeometry::displayID("", "", "", ""), 0u);
  EXPECT_EQ(NotchGeometry::displayID(nullptr), 0u);
}

struct RadiiCase {
  const char* name;
  QRectF rect;
  double top, bottom;
  double expectedTop, expectedBottom;
};
void PrintTo(const RadiiCase& c, std::ostream* os) { *os << c.name; }

class ShapeRadii : public ::testing::TestWithParam<RadiiCase> {};

TEST_P(ShapeRadii, AreLimitedByTheRectangle) {
  const RadiiCase& c = GetParam();
  const auto radii = NotchShape::effectiveRadii(c.rect, c.top, c.bottom);
  EXPECT_DOUBLE_EQ(radii.top, c.expectedTop);
  EXPECT_DOUBLE_EQ(radii.bottom, c.expectedBottom);
}

INSTANTIATE_TEST_SUITE_P(
    Rects, ShapeRadii,
    ::testing::Values(RadiiCase{"closed", QRectF(0, 0, 200, 32), 6, 10, 6, 10},
                      RadiiCase{"open", QRectF(0, 0, 668, 186), 14, 36, 14, 36},
                      RadiiCase{"narrowTop", QRectF(0, 0, 40, 100), 14, 10, 10, 10},
                      RadiiCase{"lowBottom", QRectF(0, 0, 200, 30), 6, 36, 6, 15},
                      RadiiCase{"narrowBottom", QRectF(0, 0, 20, 100), 5, 36, 5, 5},
                      RadiiCase{"zeroHeight", QRectF(0, 0, 200, 0), 6, 10, 6, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The outline starts at the top-left corner, flares into the body t points in, and closes
// along the full top edge.
TEST(NotchShape, FollowsTheOutline) {
  const QRectF rect(10, 0, 200, 32);
  const QPainterPath path = NotchShape::path(rect, 6, 10);
  ASSERT_GE(path.elementCount(), 2);
  EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(10, 0));
  // The first curve ends 6 points in and 6 down (Qt stores it as a cubic: two control points).
  EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(16, 6));
  EXPECT_EQ(path.boundingRect(), rect);
  // The body is 6 points narrower on each side: below the flare, the corners are outside.
  EXPECT_FALSE(path.contains(QPointF(12, 20)));
  EXPECT_TRUE(path.contains(QPointF(17, 20)));
  EXPECT_TRUE(path.contains(QPointF(110, 31)));
  // The bottom corners are rounded.
  EXPECT_FALSE(path.contains(QPointF(16.5, 31.5)));
  // Only the top edge spans the full width; the flare narrows quickly below it.
  EXPECT_TRUE(path.contains(QPointF(12.5, 0.2)));
  EXPECT_FALSE(path.contains(QPointF(12.5, 3)));
}

TEST(NotchShape, ZeroHeightHasNoArea) {
  const QPainterPath path = NotchShape::path(QRectF(0, 0, 200, 0), 6, 10);
  EXPECT_FALSE(path.contains(QPointF(100, 0)));
  EXPECT_FALSE(path.contains(QPointF(100, -0.1)));
}

// The island's rectangles for a 1440-point screen with a 200 × 32 notch, in y-down
// coordinates whose top is the screen's top edge.
TEST(NotchHitAreas, PlaceTheRectanglesAtTheTopCentre) {
  const QRectF screen(0, 100, 1440, 900);
  EXPECT_EQ(NotchHitAreas::openIsland(screen, QSizeF(668, 186)), QRectF(386, 100, 668, 186));
  // C: 8 beyond each side, 2 above the top edge and 2 below the island.
  EXPECT_EQ(NotchHitAreas::closedHot(screen, QSizeF(200, 32), QSizeF(200, 32)),
            QRectF(612, 98, 216, 36));
  // C is never narrower than the notch.
  EXPECT_EQ(NotchHitAreas::closedHot(screen, QSizeF(100, 32), QSizeF(200, 32)).width(), 216);
  const auto bubbles = NotchHitAreas::bubbles(screen, QSizeF(200, 32), QSizeF(288, 32), 3);
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_EQ(bubbles[0], QRectF(720 - 144 - 6 - 30, 100, 30, 32));
  EXPECT_EQ(bubbles[1], QRectF(720 + 144 + 6, 100, 30, 32));
  EXPECT_EQ(NotchHitAreas::grownBubble(bubbles[1]), QRectF(866, 98, 38, 36));
  EXPECT_EQ(NotchHitAreas::dragZone(screen), QRectF(460, 100, 520, 180));
}

}  // namespace
