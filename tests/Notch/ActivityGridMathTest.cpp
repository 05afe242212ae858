// The working grid's rhythms and layout.
#include <gtest/gtest.h>

#include <cmath>

#include "Notch/ActivityGridMath.h"

namespace {

struct Rhythm {
  int index;
  double duration;
  double offset;  // phase × duration
};

void PrintTo(const Rhythm& r, std::ostream* os) { *os << "square " << r.index; }

class GridRhythm : public ::testing::TestWithParam<Rhythm> {};

TEST_P(GridRhythm, FixedByTheSquaresIndex) {
  const Rhythm& r = GetParam();
  EXPECT_NEAR(ActivityGridMath::duration(r.index), r.duration, 1e-5);
  EXPECT_NEAR(ActivityGridMath::phase(r.index) * ActivityGridMath::duration(r.index), r.offset,
              1e-3);
}

INSTANTIATE_TEST_SUITE_P(FirstSquares, GridRhythm,
                         ::testing::Values(Rhythm{0, 0.72769, 0.031}, Rhythm{1, 0.89864, 0.62824},
                                           Rhythm{2, 0.87277, 0.43455},
                                           Rhythm{3, 1.1914, 0.28903}));

TEST(ActivityGridMath, KeyframesRiseRestAndRepeat) {
  const auto& keys = ActivityGridMath::keyframes();
  EXPECT_NEAR(keys[0], 0.22, 1e-12);
  EXPECT_NEAR(keys[6], 1.0, 1e-12);
  EXPECT_NEAR(keys[12], 0.22, 1e-9);
  for (int k = 12; k < 25; ++k) EXPECT_NEAR(keys[size_t(k)], 0.22, 1e-9) << k;
  // Every square spends its cycle between the rest level and full.
  for (int i = 0; i < 16; ++i) {
    const double cycle = ActivityGridMath::duration(i);
    EXPECT_GE(cycle, 0.7);
    EXPECT_LE(cycle, 2.0);
    for (double t = 0; t < 3; t += 0.01) {
      const double o = ActivityGridMath::opacity(i, t);
      EXPECT_GE(o, 0.22 - 1e-9);
      EXPECT_LE(o, 1.0 + 1e-9);
      EXPECT_NEAR(o, ActivityGridMath::opacity(i, t + cycle), 1e-6);
    }
  }
  // Square 0 starts at its offset into the cycle: the keyframes there, interpolated.
  const double start = ActivityGridMath::phase(0) * 24;
  const int k = int(start);
  EXPECT_NEAR(ActivityGridMath::opacity(0, 0),
              keys[size_t(k)] + (keys[size_t(k + 1)] - keys[size_t(k)]) * (start - k), 1e-9);
}

TEST(ActivityGridMath, ThreeCellsInAWideViewUseItsHeight) {
  const auto squares = ActivityGridMath::squares(3, {30, 20});
  ASSERT_EQ(squares.size(), 9u);
  EXPECT_NEAR(squares[0].width(), 4.8, 1e-9);
  EXPECT_NEAR(squares[1].x() - squares[0].x(), 20.0 / 3, 1e-9);
  EXPECT_NEAR(squares[3].y() - squares[0].y(), 20.0 / 3, 1e-9);
  EXPECT_NEAR(squares[8].right(), 20 - (20.0 / 3 - 4.8) / 2, 1e-9);  // within the top-left 20
  EXPECT_TRUE(ActivityGridMath::squares(0, {30, 20}).empty());
}

// The closed island's 16-point grid of 4 cells at each common scale: whole-pixel squares, all
// of one size, the nearest to 72% of the cell, each in the middle of its cell.
TEST(ActivityGridMath, SquaresSnapToPixelsAtEveryScale) {
  struct Scale {
    double ratio;
    int cellPixels;
    int squarePixels;
  };
  for (const Scale scale : {Scale{1, 4, 3}, Scale{1.25, 5, 4}, Scale{1.5, 6, 4}, Scale{2, 8, 6}}) {
    SCOPED_TRACE(scale.ratio);
    const auto squares = ActivityGridMath::squaresOnPixels(4, {16, 16}, scale.ratio);
    ASSERT_EQ(squares.size(), 16u);
    for (size_t i = 0; i < squares.size(); ++i) {
      const QRectF pixels(squares[i].topLeft() * scale.ratio, squares[i].size() * scale.ratio);
      EXPECT_NEAR(pixels.width(), scale.squarePixels, 1e-9) << i;
      EXPECT_NEAR(pixels.height(), scale.squarePixels, 1e-9) << i;
      EXPECT_NEAR(pixels.x(), std::round(pixels.x()), 1e-9) << i;
      EXPECT_NEAR(pixels.y(), std::round(pixels.y()), 1e-9) << i;
      // The room left of the square and right of it, in its cell, differ by a pixel at most.
      const double cellLeft = double(i % 4) * scale.cellPixels;
      const double before = pixels.x() - cellLeft;
      const double after = cellLeft + scale.cellPixels - pixels.right();
      EXPECT_GE(before, 0) << i;
      EXPECT_GE(after, 0) << i;
      EXPECT_LE(std::abs(before - after), 1) << i;
    }
  }
  EXPECT_TRUE(ActivityGridMath::squaresOnPixels(0, {16, 16}, 1).empty());
}

}  // namespace
