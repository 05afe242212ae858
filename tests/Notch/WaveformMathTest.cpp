// The waveform's bar geometry and its play, sink and settle timing.
#include <gtest/gtest.h>

#include <cmath>

#include "Notch/WaveformMath.h"

namespace {

TEST(WaveformMath, BarWidthAndPitchFollowTheGapRatio) {
  EXPECT_DOUBLE_EQ(WaveformMath::gapRatio(5), 0.075);
  EXPECT_DOUBLE_EQ(WaveformMath::gapRatio(4), 0.1);
  // The gap is the ratio times the width: 0.075 × 40 = 3. Four gaps leave 28 for five bars, 5.6
  // each, and a bar plus a gap gives the pitch of 8.6 checked below.
  EXPECT_NEAR(WaveformMath::barWidth(40, 5), 5.6, 1e-12);
  const auto bars = WaveformMath::bars({40, 38}, 5, 1000.0, 1.0);
  ASSERT_EQ(bars.size(), 5u);
  EXPECT_NEAR(bars[1].x() - bars[0].x(), 8.6, 1e-12);
  EXPECT_NEAR(WaveformMath::barWidth(39, 4), (39 - 3 * 3.9) / 4, 1e-12);
  // By the same sum the bars would be (2 - 4 × 0.15) / 5 = 0.28 wide, so the lower limit applies.
  EXPECT_DOUBLE_EQ(WaveformMath::barWidth(2, 5), 1.5);  // never thinner than 1.5
}

TEST(WaveformMath, AtZeroEnergyEveryBarIsACentredDot) {
  // Times far apart, because at zero energy the height must not depend on the time at all.
  for (double t : {0.0, 12.5, 8.2e8}) {
    for (const QRectF& bar : WaveformMath::bars({40, 38}, 5, t, 0.0)) {
      EXPECT_NEAR(bar.height(), bar.width(), 1e-9);
      EXPECT_NEAR(bar.center().y(), 19, 1e-9);
    }
  }
}

TEST(WaveformMath, AtFullEnergyLevelsStayWithinTheirBoundsAndEndsFallOff) {
  double outerMax = 0;
  for (int step = 0; step < 2000; ++step) {
    // Starts at a large time on purpose: a double still resolves about 1e-7 there, so steps of
    // 0.037 must keep giving levels within bounds.
    const double t = 8.2e8 + step * 0.037;
    for (int i = 0; i < 5; ++i) {
      const double level = WaveformMath::level(i, 5, t);
      EXPECT_GE(level, 0.2);
      EXPECT_LE(level, 1.0);
    }
    outerMax = std::max({outerMax, WaveformMath::level(0, 5, t), WaveformMath::level(4, 5, t)});
    const auto bars = WaveformMath::bars({40, 38}, 5, t, 1.0);
    // At full energy the height is the level times the box's height, so the lowest level of 0.2
    // still gives a bar 7.6 high.
    EXPECT_NEAR(bars[2].height(), WaveformMath::level(2, 5, t) * 38, 1e-9);
  }
  // The outermost bars are scaled by 0.55 before the clamp: at most 0.55 × 1.08.
  EXPECT_LE(outerMax, 0.55 * 1.08 + 1e-9);
}

TEST(WaveformMath, NoiseAndHashStayInTheUnitRangeAndAreSmooth) {
  // Negative k are included, since a fractional part taken by truncation would fall below 0 there.
  for (int k = -50; k < 50; ++k) {
    const double h = WaveformMath::hash(3.7, k);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 1);
  }
  // The noise passes through the hash at whole numbers and moves continuously between them.
  EXPECT_NEAR(WaveformMath::noise(3.7, 5.0), WaveformMath::hash(3.7, 5), 1e-12);
  // Just below 6 the noise must already be near the hash of 6, or the bars would jump at each
  // whole number.
  EXPECT_NEAR(WaveformMath::noise(3.7, 5.999999), WaveformMath::hash(3.7, 6), 1e-6);
  EXPECT_DOUBLE_EQ(WaveformMath::pulse(0), 1.0);
  EXPECT_NEAR(WaveformMath::pulse(1 / (2 * 1.97)), 0.0, 1e-12);
}

TEST(WaveformMath, OneBarHasNoFalloffAndShowsTheLowestLevel) {
  EXPECT_DOUBLE_EQ(WaveformMath::level(0, 1, 123.0), 0.2);
}

TEST(WaveformMath, EnergyEasesOutOverHalfASecond) {
  EXPECT_DOUBLE_EQ(WaveformMath::energy(0, true), 0);
  EXPECT_DOUBLE_EQ(WaveformMath::energy(-1, true), 0);
  // Halfway through the 0.45 ramp the remaining part is 0.5 cubed, or 0.125, so the energy is
  // already 0.875.
  EXPECT_NEAR(WaveformMath::energy(0.225, true), 1 - 0.125, 1e-12);
  EXPECT_DOUBLE_EQ(WaveformMath::energy(0.45, true), 1);
  EXPECT_DOUBLE_EQ(WaveformMath::energy(0, false), 1);
  EXPECT_DOUBLE_EQ(WaveformMath::energy(0.5, false), 0);
  EXPECT_NEAR(WaveformMath::glowOpacity(0), 0.22, 1e-12);
  EXPECT_NEAR(WaveformMath::glowOpacity(1), 0.55, 1e-12);
}

TEST(WaveformMotion, SinksThenSettlesAndWakesOnPlay) {
  WaveformMotion motion;
  motion.setPlaying(false, 100.0);  // made while paused: sinks from full height
  EXPECT_DOUBLE_EQ(motion.energy(100.0), 1);
  // The energy is gone 0.5 after the stop, but settling takes 0.6. isSettled takes no time of its
  // own, so each check follows a tick that brings the motion up to date.
  motion.tick(100.59);
  EXPECT_FALSE(motion.isSettled());
  EXPECT_DOUBLE_EQ(motion.energy(100.5), 0);
  motion.tick(100.6);
  EXPECT_TRUE(motion.isSettled());
  EXPECT_DOUBLE_EQ(motion.energy(200), 0);

  motion.setPlaying(true, 200.0);
  EXPECT_FALSE(motion.isSettled());
  EXPECT_DOUBLE_EQ(motion.energy(200.0), 0);
  EXPECT_DOUBLE_EQ(motion.energy(201.0), 1);
  motion.tick(260);
  EXPECT_FALSE(motion.isSettled());  // never settles while playing
}

TEST(WaveformMotion, RestartWithinTheSinkKeepsMovingAndRampsUpAgain) {
  WaveformMotion motion;
  motion.setPlaying(true, 0);
  motion.setPlaying(false, 10.0);
  motion.setPlaying(true, 10.3);
  // This is 0.6 after the stop at 10.0, when the motion would have settled had the restart at 10.3
  // not cancelled it.
  motion.tick(10.6);
  EXPECT_FALSE(motion.isSettled());
  // The ramp begins at 0 again, not at the height the sink had reached.
  EXPECT_DOUBLE_EQ(motion.energy(10.3), 0);
  // A second stop restarts the sink: no settling before it has run its course.
  motion.setPlaying(false, 10.5);
  // Only 0.1 after the second stop, though 0.6 after the first. The 0.6 counted from 10.5 ends at
  // 11.1.
  motion.tick(10.6);
  EXPECT_FALSE(motion.isSettled());
  motion.tick(11.1);
  EXPECT_TRUE(motion.isSettled());
}

}  // namespace
