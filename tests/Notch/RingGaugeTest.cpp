/*
 * Renders a small QML scene holding one ring gauge and judges the picture by its pixels. Each test
 * builds its scene from a value, makes sure it loaded, then grabs it once settled. Arc length is
 * checked by counting tinted pixels per quarter, the track and the centred child by sampling or
 * bounding colours.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include "Harness/ViewGrab.h"

namespace {

// The gauge spans 12 to 52 on both axes, so its centre is at (32, 32); the quarter split and the
// sampled points rely on this.
QByteArray gauge(double value) {
  return QByteArray(
             "import QtQuick\nimport Tamberlyn\n"
             "Rectangle { width: 64; height: 64; color: 'black'\n"
             "  RingGauge { objectName: 'gauge'; x: 12; y: 12; width: 40; height: 40;\n"
             "    lineWidth: 4; tint: '#00ff00'; value: ") +
         QByteArray::number(value) +
         "\n    Rectangle { objectName: 'icon'; width: 6; height: 6; color: '#0000ff' } } }";
}

const QColor kTint(0, 255, 0);

// The arc starts at the top and runs clockwise: how much of each quarter shows the tint.
struct Quarters {
  int topRight = 0, bottomRight = 0, bottomLeft = 0, topLeft = 0;
};

Quarters tintByQuarter(const QImage& image) {
  Quarters q;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The grey track, about 46 in each channel, is some 209 short of the tint's green, so it is
      // not counted.
      if (!ImageCheck::close(ImageCheck::colorAt(image, {x, y}), kTint, 60)) continue;
      const bool right = x >= 32, bottom = y >= 32;
      (right ? (bottom ? q.bottomRight : q.topRight) : (bottom ? q.bottomLeft : q.topLeft))++;
    }
  }
  return q;
}

TEST(RingGauge, FillsClockwiseFromTheTop) {
  ViewScene quarter(gauge(0.25));
  ASSERT_TRUE(quarter.isReady()) << quarter.errors().toStdString();
  const Quarters q = tintByQuarter(quarter.grabSettled());
  EXPECT_GT(q.topRight, 20);
  EXPECT_LT(q.bottomRight, 10);  // a round line end may reach over
  EXPECT_EQ(q.bottomLeft, 0);
  EXPECT_LT(q.topLeft, 10);

  // The icon sits in the middle.
  const QRect icon = ImageCheck::boundsOf(quarter.grabSettled(), QColor(0, 0, 255), 10);
  // A 6-pixel icon centred on 32 covers pixels 29 to 34, and QRect::center() rounds 31.5 down to
  // 31.
  EXPECT_EQ(icon.center(), QPoint(31, 31)) << icon.x() << "," << icon.y();
}

TEST(RingGauge, ShowsAShortArcAtLeastAndAFullRingAtMost) {
  ViewScene empty(gauge(-1));
  ASSERT_TRUE(empty.isReady()) << empty.errors().toStdString();
  const QImage emptyImage = empty.grabSettled();
  const QRect arc = ImageCheck::boundsOf(emptyImage, kTint, 60);
  // Needed before the next check: a null QRect has bottom -1 and would pass it.
  ASSERT_TRUE(arc.isValid()) << "a 2 % arc is drawn";
  EXPECT_LT(arc.bottom(), 24) << "at the top";

  ViewScene full(gauge(3));
  ViewScene one(gauge(1));
  ASSERT_TRUE(full.isReady() && one.isReady());
  const Quarters q = tintByQuarter(full.grabSettled());
  // A clockwise arc reaches the left quarters last, so tint there shows the ring went round.
  EXPECT_GT(q.bottomLeft, 20);
  EXPECT_GT(q.topLeft, 20);
  EXPECT_TRUE(ImageCheck::similar(full.grabSettled(), one.grabSettled()));
}

TEST(RingGauge, TheTrackIsAFaintFullCircle) {
  ViewScene scene(gauge(0.02));
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  const QImage image = scene.grabSettled();
  // DS.quaternary, white at 0.18, on black: a dark grey round the whole ring.
  const QColor track = QColor::fromRgbF(0.18, 0.18, 0.18);
  // Bottom and left points, far from the 7.2 degree arc at the top.
  EXPECT_TRUE(ImageCheck::close(ImageCheck::colorAt(image, {32, 52}), track, 12));
  EXPECT_TRUE(ImageCheck::close(ImageCheck::colorAt(image, {12, 32}), track, 12));
}

}  // namespace
