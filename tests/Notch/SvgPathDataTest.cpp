// The agents' figures are painted from their SVG path data: the parser must give the same
// filled areas an SVG renderer would (arcs on the right side, relative steps, odd-even holes).
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QPointF>
#include <vector>

#include "Notch/AgentMarks.h"
#include "Notch/SvgPathData.h"
#include "Shared/ZizoduProtocol.h"

// Named, as the tests are compiled in batches: its names meet no other file's.
namespace svg_path_data {
namespace {

QPainterPath evenOdd(const QString& data) {
  QPainterPath path = SvgPathData::parse(data);
  path.setFillRule(Qt::OddEvenFill);
  return path;
}

struct Probe {
  QPointF point;
  bool filled;
};

struct FigureCase {
  const char* name;
  QString data;
  std::vector<Probe> probes;
};

TEST(SvgPathData, FillsWhatTheDataDescribes) {
  const std::vector<FigureCase> cases = {
      // The ring around a dot: filled within 3 and between 6.5 and 10 of the centre.
      {"ring and dot",
       AgentMarks::path(AgentKind::claude),
       {{{12, 12}, true},
        {{12, 7}, false},
        {{12, 4}, true},
        {{12, 17}, false},
        {{20.5, 12}, true},
        {{3.5, 12}, true},
        {{12, 1.5}, false},
        {{4, 4}, false}}},
      // Twin discs whose overlap is open.
      {"twin discs",
       AgentMarks::path(AgentKind::gemini),
       {{{5, 12}, true}, {{12, 12}, false}, {{19, 12}, true}}},
      // Relative moves, lines, horizontals and verticals, and a repeated line.
      {"relative square",
       QStringLiteral("m 2 2 h 10 v 10 h -10 z m 2 2 l 6 0 0 6 -6 0 z"),
       {{{3, 3}, true}, {{7, 7}, false}, {{11, 11}, true}, {{13, 13}, false}}},
      // A small arc flag with the sweep flag set bulges to the other side of the chord.
      {"half disc",
       QStringLiteral("M 2 12 A 10 10 0 0 1 22 12 Z"),
       {{{12, 6}, true}, {{12, 18}, false}}},
      {"half disc below",
       QStringLiteral("M 2 12 A 10 10 0 0 0 22 12 Z"),
       {{{12, 6}, false}, {{12, 18}, true}}},
      // Radii too small for the chord grow to reach it.
      {"radii scaled up",
       QStringLiteral("M 2 12 A 1 1 0 0 0 22 12 Z"),
       {{{12, 18}, true}, {{12, 6}, false}}},
  };
  for (const FigureCase& figure : cases) {
    SCOPED_TRACE(figure.name);
    const QPainterPath path = evenOdd(figure.data);
    ASSERT_FALSE(path.isEmpty());
    for (const Probe& probe : figure.probes) {
      EXPECT_EQ(path.contains(probe.point), probe.filled)
          << "at " << probe.point.x() << ", " << probe.point.y();
    }
  }
}

TEST(SvgPathData, EveryMarkFitsItsBox) {
  for (AgentKind agent : kAllAgentKinds) {
    const QRectF bounds = SvgPathData::parse(AgentMarks::path(agent)).boundingRect();
    EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(bounds)) << AgentMarks::label(agent).toStdString();
    EXPECT_GT(bounds.width(), 15) << AgentMarks::label(agent).toStdString();
  }
}

TEST(SvgPathData, DataItCannotReadGivesNothing) {
  for (const char* data : {"M 2 2 C 1 1 2 2 3 3", "M 2", "L 2 2 x", "12 12", "M 2 2 Z 4 4"}) {
    EXPECT_TRUE(SvgPathData::parse(QString::fromLatin1(data)).isEmpty()) << data;
  }
  EXPECT_TRUE(SvgPathData::parse(QString()).isEmpty());
}

}  // namespace
}  // namespace svg_path_data
