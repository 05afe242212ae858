#include <gtest/gtest.h>

#include <QPainter>
#include <QQuickItem>
#include <cmath>

#include "Harness/ViewGrab.h"
#include "Notch/RoundedBoxItem.h"

namespace {

using ImageCheck::colorAt;

TEST(RoundedBox, DrawsItsChildrenOverItsFill) {
  ViewScene scene(R"(
import QtQuick
import Tamberlyn
Rectangle {
    width: 200; height: 120; color: "black"
    RoundedBox {
        x: 10; y: 10; width: 180; height: 100
        radius: 12
        color: "#3050ff"
        border.width: 0.5
        border.color: "white"
        Rectangle { x: 20; y: 20; width: 30; height: 30; color: "red" }
        Text { x: 60; y: 20; text: "Allow"; color: "white"; font.pixelSize: 20 }
        Item {
            x: 100; y: 50; width: 60; height: 40; clip: true
            Rectangle { width: 100; height: 100; color: "#00ff00" }
        }
    }
}
)");
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  const QImage image = scene.grabSettled();
  EXPECT_EQ(colorAt(image, {40, 40}), QColor("red"));
  EXPECT_EQ(colorAt(image, {120, 70}), QColor("#00ff00"));
  EXPECT_EQ(colorAt(image, {100, 30}).name(), QColor("#3050ff").name());
}

// Boxes drawn from their corners and a stretched row and column look as the same boxes painted
// whole: a card, a capsule button, a vertical gradient.
TEST(RoundedBox, LooksAsWhenPaintedWhole) {
  ViewScene scene(R"(
import QtQuick
import Tamberlyn
Rectangle {
    width: 400; height: 300; color: "black"
    RoundedBox {
        objectName: "card"
        x: 10; y: 10; width: 250; height: 170
        radius: 12
        color: "#3050ff"
        border.width: 0.5
        border.color: "white"
    }
    RoundedBox {
        objectName: "capsule"
        x: 270; y: 10; width: 120; height: 26
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.3)
    }
    RoundedBox {
        objectName: "shaded"
        x: 270; y: 60; width: 110; height: 220
        radius: 20
        gradient: Gradient {
            GradientStop { position: 0; color: "#ff8000" }
            GradientStop { position: 1; color: "#2000ff" }
        }
    }
}
)");
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  const QImage shown = scene.grabSettled();
  QImage whole(shown.size(), QImage::Format_ARGB32_Premultiplied);
  whole.fill(Qt::black);
  QPainter painter(&whole);
  for (const char* name : {"card", "capsule", "shaded"}) {
    auto* box = qobject_cast<RoundedBoxItem*>(scene.find(QString::fromLatin1(name)));
    ASSERT_TRUE(box) << name;
    const QRectF area = RoundedBoxItem::snappedBox(box->size(), 1);
    painter.save();
    painter.translate(box->position());
    box->paint(&painter, area, std::min(box->radius(), std::min(area.width(), area.height()) / 2),
               1);
    painter.restore();
  }
  painter.end();
  const ImageCheck::Difference difference = ImageCheck::compare(shown, whole, 2);
  EXPECT_EQ(difference.differingPixels, 0) << "largest difference " << difference.largestDelta;
}

// A box keeps one picture of its corners, however large it is: a card many screens tall costs
// what a button costs.
TEST(RoundedBox, KeepsAPictureOfItsCornersOnly) {
  ViewScene scene(R"(
import QtQuick
import Tamberlyn
Item {
    width: 200; height: 200
    RoundedBox {
        objectName: "tall"
        width: 600; height: 100000
        radius: 12
        color: "#3050ff"
        border.width: 0.5
        border.color: "white"
    }
}
)");
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  scene.grabSettled();
  auto* tall = qobject_cast<RoundedBoxItem*>(scene.find(QStringLiteral("tall")));
  ASSERT_TRUE(tall);
  const QSize picture = tall->pictureSize();
  EXPECT_GT(picture.width() * picture.height(), 0);
  EXPECT_LE(picture.width(), 32);
  EXPECT_LE(picture.height(), 32);
}

}  // namespace

namespace rounded_box {
namespace {

struct Snap {
  double ratio;
  QSizeF size;
  QSizeF drawn;  // the box painted, in points
  double line;   // a 0.5-point hairline, in points
};

// At 100 % a box keeps its size; at fractional scales its far edges move to the nearest
// whole device pixel, and a hairline is never thinner than one device pixel.
TEST(RoundedBox, EndsOnWholeDevicePixels) {
  const Snap cases[] = {
      {1.0, {60, 26}, {60, 26}, 1.0},
      {1.25, {60, 26}, {60, 26}, 0.8},                         // 75 × 32.5 pixels: 33 high
      {1.25, {56.3, 26}, {56.0, 26}, 0.8},                     // 70.375 pixels: 70
      {1.5, {56.3, 26.5}, {56.0, 26.0 + 2.0 / 3}, 1.0 / 1.5},  // 84.45 pixels: 84
      {2.0, {56.3, 26}, {56.5, 26}, 0.5},
  };
  for (const Snap& snap : cases) {
    SCOPED_TRACE(snap.ratio);
    const QRectF box = RoundedBoxItem::snappedBox(snap.size, snap.ratio);
    EXPECT_DOUBLE_EQ(box.width() * snap.ratio, std::round(box.width() * snap.ratio));
    EXPECT_DOUBLE_EQ(box.height() * snap.ratio, std::round(box.height() * snap.ratio));
    EXPECT_NEAR(box.width(), snap.drawn.width(), 1e-9);
    EXPECT_NEAR(std::abs(box.height() - snap.size.height()) * snap.ratio, 0, 0.5 + 1e-9);
    EXPECT_NEAR(RoundedBoxItem::snappedLineWidth(0.5, snap.ratio), snap.line, 1e-9);
  }
}

}  // namespace
}  // namespace rounded_box
