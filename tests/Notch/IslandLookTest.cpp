// The island's glass gradient, reveal effect, outline, check path and agent marks.
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QSet>

#include "Agents/Sessions/AgentKindInfo.h"
#include "Notch/AgentMarks.h"
#include "Design/Colors.h"
#include "Notch/IslandLook.h"

namespace {

using Stops = std::vector<IslandLook::GradientStop>;

TEST(IslandLook, GlassGradientStopsFollowTheNotchFraction) {
  // A 32-point notch over a 200-point island.
  const double fraction = IslandLook::notchFraction(32, 200);
  EXPECT_EQ(IslandLook::glassStops(fraction),
            (Stops{{0, 1}, {0.16, 1}, {0.16 + 0.3, 0.6}, {1, 0.4}}));
  EXPECT_EQ(IslandLook::glassStops(0.8), (Stops{{0, 1}, {0.8, 1}, {0.95, 0.6}, {1, 0.4}}));
  EXPECT_EQ(IslandLook::glassStops(1.0), (Stops{{0, 1}, {0.9, 1}, {0.95, 0.6}, {1, 0.4}}));
  EXPECT_DOUBLE_EQ(IslandLook::notchFraction(32, 0), 1);
  // Only an open glass island drops its black fill.
  EXPECT_EQ(IslandLook::fillOpacity(true, true), 0);
  EXPECT_EQ(IslandLook::fillOpacity(true, false), 1);
  EXPECT_EQ(IslandLook::fillOpacity(false, true), 1);
}

TEST(IslandLook, RevealAtBothEndsAndHalfway) {
  const auto hidden = IslandLook::reveal(0);
  EXPECT_DOUBLE_EQ(hidden.opacity, 0);
  EXPECT_DOUBLE_EQ(hidden.blur, 8);
  EXPECT_DOUBLE_EQ(hidden.scale, 0.94);
  EXPECT_DOUBLE_EQ(hidden.offsetY, -8);
  const auto shown = IslandLook::reveal(1);
  EXPECT_DOUBLE_EQ(shown.opacity, 1);
  EXPECT_DOUBLE_EQ(shown.blur, 0);
  EXPECT_DOUBLE_EQ(shown.scale, 1);
  EXPECT_DOUBLE_EQ(shown.offsetY, 0);
  EXPECT_DOUBLE_EQ(IslandLook::reveal(0.5).scale, 0.97);
  EXPECT_DOUBLE_EQ(IslandLook::bubbleOffset(true), 22);
  EXPECT_DOUBLE_EQ(IslandLook::bubbleOffset(false), -22);
}

TEST(IslandLook, EdgeFadeDimsItemsByHowDeepTheyReachIntoTheFade) {
  // A list showing 100 points whose last 20 fade out completely.
  struct Case {
    double start, size, strength, expected;
  };
  const Case cases[] = {
      {0, 50, 1, 1},         // before the fade
      {60, 20, 1, 1},        // ends where the fade begins
      {80, 20, 1, 0.5},      // wholly within: the fade's mean
      {70, 20, 1, 0.875},    // half in, the shallow half of the fade
      {90, 20, 1, 0.25},     // cut at the edge: only its shown half counts
      {-10, 20, 1, 1},       // scrolled partly out at the start
      {100, 20, 1, 0},       // beyond the edge
      {80, 20, 0.5, 0.75},   // half strength while the fade comes and goes
      {80, 20, 0, 1},        // no fade at the end of the list
      {0, 120, 1, 0.9},      // longer than the list: its mean over what shows
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(IslandLook::edgeFade(c.start, c.size, 100, 20, c.strength), c.expected, 1e-9)
        << c.start << " + " << c.size << " at " << c.strength;
  }
  // An item of no size takes the fade's depth where it is; without a fading part, nothing that
  // shows fades.
  EXPECT_DOUBLE_EQ(IslandLook::edgeFade(90, 0, 100, 20, 1), 0.5);
  EXPECT_DOUBLE_EQ(IslandLook::edgeFade(90, 20, 100, 0, 1), 1);
}

TEST(IslandLook, CheckPathTrimsFromItsLeftEnd) {
  const auto none = IslandLook::checkPoints(100, 100, 0);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0], none[1]);
  const auto full = IslandLook::checkPoints(100, 100, 1);
  ASSERT_EQ(full.size(), 3u);
  EXPECT_EQ(full[0], QPointF(8, 54));
  EXPECT_EQ(full[1], QPointF(38, 82));
  EXPECT_NEAR(full[2].x(), 94, 1e-9);
  EXPECT_NEAR(full[2].y(), 20, 1e-9);
  // The first stroke is about 41 of 124 points: 20% ends inside it.
  const auto part = IslandLook::checkPoints(100, 100, 0.2);
  ASSERT_EQ(part.size(), 2u);
  EXPECT_LT(part[1].x(), 38);
  EXPECT_GT(part[1].x(), 8);
}

TEST(AgentMarks, EveryAgentHasItsOwnMarkColourAndScale) {
  QSet<QString> paths;
  for (AgentKind agent : kAllAgentKinds) {
    const QString path = AgentMarks::path(agent);
    EXPECT_FALSE(path.isEmpty());
    paths.insert(path);
    EXPECT_EQ(AgentMarks::label(agent), AgentKindInfo::title(agent));
  }
  EXPECT_EQ(paths.size(), 8);
  EXPECT_DOUBLE_EQ(AgentMarks::scale(AgentKind::amp), 1.3);
  EXPECT_DOUBLE_EQ(AgentMarks::scale(AgentKind::codex), 1.0);
  const QColor label(20, 20, 20);
  EXPECT_EQ(AgentMarks::fill(AgentKind::claude, true, label), Colors::claudeOrange());
  EXPECT_EQ(AgentMarks::fill(AgentKind::claude, false, label), Colors::claudeOrange());
  EXPECT_EQ(AgentMarks::fill(AgentKind::cursor, false, label), QColor(Qt::white));
  EXPECT_EQ(AgentMarks::fill(AgentKind::cursor, true, label), label);
}

}  // namespace
