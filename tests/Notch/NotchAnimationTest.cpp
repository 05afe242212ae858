// The island's springs: the damped oscillator's curve and the easing built from it.
#include <gtest/gtest.h>

#include <QEasingCurve>
#include <algorithm>
#include <cmath>

#include "Notch/NotchAnimation.h"

namespace {

double peak(const Spring& spring) {
  double highest = 0;
  for (int ms = 0; ms <= 3000; ++ms) highest = std::max(highest, spring.value(ms / 1000.0));
  return highest;
}

struct PresetCase {
  const char* name;
  double response;
  double damping;
};

void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.name; }

class Presets : public ::testing::TestWithParam<PresetCase> {};

TEST_P(Presets, CurveOvershootsOnlyBelowCriticalDampingAndSettles) {
  const PresetCase& c = GetParam();
  const auto preset = NotchAnimation::presetFromName(c.name);
  ASSERT_TRUE(preset);
  const Spring spring = NotchAnimation::spring(*preset);
  EXPECT_DOUBLE_EQ(spring.response, c.response);
  EXPECT_DOUBLE_EQ(spring.dampingFraction, c.damping);

  EXPECT_DOUBLE_EQ(spring.value(0), 0);
  if (c.damping < 1) {
    EXPECT_GT(peak(spring), 1.005);
  } else {
    EXPECT_LE(peak(spring), 1.0);
  }
  const int settle = spring.settleMilliseconds();
  EXPECT_NEAR(spring.value(settle / 1000.0), 1.0, 0.001);
  EXPECT_NEAR(spring.value(settle / 1000.0 + 2), 1.0, 0.001);
  // A slower spring takes longer; every preset is done within about two of its periods.
  EXPECT_GT(settle, int(c.response * 1000 * 0.8));
  EXPECT_LT(settle, int(c.response * 1000 * 2.5));

  // The easing curve is the same function over the settle time, exactly 1 at the end.
  const QEasingCurve curve = NotchAnimation::easing(*preset);
  EXPECT_EQ(curve.type(), QEasingCurve::Custom);
  for (double p : {0.1, 0.25, 0.5, 0.9}) {
    EXPECT_NEAR(curve.valueForProgress(p), spring.value(p * settle / 1000.0), 1e-9) << p;
  }
  EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1.0);
  EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Island, Presets,
    ::testing::Values(PresetCase{"open", 0.46, 0.74}, PresetCase{"close", 0.34, 1.0},
                      PresetCase{"hover", 0.26, 0.72}, PresetCase{"hoverOut", 0.24, 1.0},
                      PresetCase{"resize", 0.36, 0.86}, PresetCase{"activity", 0.40, 0.72}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Spring, KnownValuesOfTheThreeRegimes) {
  // Critically damped, response 2π s (ω = 1): 1 − e^−t (1 + t).
  const Spring critical{2 * M_PI, 1.0};
  EXPECT_NEAR(critical.value(1), 1 - std::exp(-1.0) * 2, 1e-12);
  // Undamped-ish reference: ζ = 0.5, ω = 1 at t = π / ωd has its first peak 1 + e^(−ζπ/√(1−ζ²)).
  const Spring under{2 * M_PI, 0.5};
  const double wd = std::sqrt(1 - 0.25);
  EXPECT_NEAR(under.value(M_PI / wd), 1 + std::exp(-0.5 * M_PI / wd), 1e-12);
  // Over-damped: slower than critical at every time, never above 1.
  const Spring over{2 * M_PI, 2.0};
  for (double t : {0.5, 1.0, 3.0, 8.0}) {
    EXPECT_LT(over.value(t), critical.value(t));
    EXPECT_LT(over.value(t), 1.0);
  }
}

TEST(Spring, SettleTimeIsTheLastMillisecondOutsideTheBandForEachSpring) {
  // Springs sharing a response or a damping fraction, asked in turn and again: each keeps its
  // own settle time, the millisecond after the last one still 0.001 or more away from 1.
  const Spring springs[] = {{0.46, 0.74}, {0.46, 1.0}, {0.2, 0.74}, {1.5, 0.3},
                            {0.46, 0.74}, {0.2, 0.74}, {0.34, 1.0}};
  for (const Spring& spring : springs) {
    const int settle = spring.settleMilliseconds();
    EXPECT_EQ(spring.settleMilliseconds(), settle);
    EXPECT_GE(std::abs(1 - spring.value((settle - 1) / 1000.0)), 0.001)
        << spring.response << " " << spring.dampingFraction;
    for (int ms = settle; ms <= 20000; ++ms) {
      ASSERT_LT(std::abs(1 - spring.value(ms / 1000.0)), 0.001)
          << spring.response << " " << spring.dampingFraction << " at " << ms;
    }
  }
}

TEST(Springs, QmlLookUpByNameAndFallback) {
  Springs springs;
  EXPECT_EQ(springs.duration("close"),
            NotchAnimation::spring(NotchAnimation::Preset::close).settleMilliseconds());
  EXPECT_EQ(springs.easing("open").type(), QEasingCurve::Custom);
  EXPECT_EQ(springs.easing("bogus").type(), QEasingCurve::Linear);
  EXPECT_EQ(springs.duration("bogus"), 250);
}

}  // namespace
