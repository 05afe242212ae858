#include <gtest/gtest.h>

#include <QQuickItem>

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

}  // namespace
