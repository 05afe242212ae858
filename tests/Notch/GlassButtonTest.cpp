#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Notch/GlassButtonStyle.h"
#include "Harness/ViewGrab.h"

namespace {

using ImageCheck::colorAt;

// A button on the island's black, so its translucent fill shows as a grey.
QByteArray buttonOn(const char* kind, bool enabled = true) {
  return QByteArray(R"(
import QtQuick
import Tamberlyn
Rectangle {
    width: 160; height: 60; color: "black"
    GlassButton {
        objectName: "button"
        x: 20; y: 17
        text: "Allow"
        kind: GlassButtonStyle.)") +
         kind + R"(
        enabled: )" +
         (enabled ? "true" : "false") + R"(
    }
}
)";
}

// The fill on black at a point of the capsule away from its label and border.
QColor fillOf(const QImage& image) { return colorAt(image, {24, 30}); }

QColor onBlack(const QColor& fill) {
  const qreal a = fill.alphaF();
  return QColor::fromRgbF(fill.redF() * a, fill.greenF() * a, fill.blueF() * a);
}

TEST(GlassButton, DrawsACapsuleTwentySixHighWithTheKindsColours) {
  const std::pair<const char*, GlassButtonStyle::Kind> kinds[] = {
      {"Normal", GlassButtonStyle::Normal},
      {"Prominent", GlassButtonStyle::Prominent},
      {"Destructive", GlassButtonStyle::Destructive}};
  for (const auto& [name, kind] : kinds) {
    SCOPED_TRACE(name);
    ViewScene scene(buttonOn(name));
    ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
    auto* button = qobject_cast<QQuickItem*>(scene.find("button"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->height(), 26);
    const QImage image = scene.grabSettled();
    const QColor expected = onBlack(GlassButtonStyle::background(kind, false, Qt::white));
    EXPECT_TRUE(ImageCheck::close(fillOf(image), expected, 3))
        << fillOf(image).name().toStdString() << " vs " << expected.name().toStdString();
    // The capsule covers the button's box and nothing above or below it.
    EXPECT_EQ(colorAt(image, {80, 15}), QColor(Qt::black));
    EXPECT_EQ(colorAt(image, {80, 44}), QColor(Qt::black));
    // The label is drawn in the kind's colour.
    EXPECT_GT(ImageCheck::countOf(image.copy(20, 17, button->width(), 26),
                                  GlassButtonStyle::foreground(kind), 40),
              3);
  }
}

TEST(GlassButton, HoverAndPressAndDisabledLookDifferent) {
  ViewScene scene(buttonOn("Normal"));
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  auto* button = qobject_cast<QQuickItem*>(scene.find("button"));
  ASSERT_TRUE(button);
  const QImage resting = scene.grabSettled();

  QTest::mouseMove(scene.window(), QPoint(40, 30));
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->property("hovered").toBool(); }, 10000));
  const QImage hovered = scene.grabSettled();
  EXPECT_TRUE(ImageCheck::close(
      fillOf(hovered), onBlack(GlassButtonStyle::background(GlassButtonStyle::Normal, true, {})),
      3));
  EXPECT_FALSE(ImageCheck::similar(resting, hovered));

  // Pressing keeps the hovered fill and shrinks the capsule about its centre.
  QTest::mousePress(scene.window(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
  const QImage pressed = scene.grabSettled();
  EXPECT_TRUE(ImageCheck::close(fillOf(pressed), fillOf(hovered), 3));
  EXPECT_LT(ImageCheck::boundsOf(pressed, fillOf(pressed), 3).width(),
            ImageCheck::boundsOf(hovered, fillOf(hovered), 3).width());
  QTest::mouseRelease(scene.window(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));

  ViewScene disabled(buttonOn("Prominent", false));
  ASSERT_TRUE(disabled.isReady()) << disabled.errors().toStdString();
  // Drawn whole at 0.45: the white capsule shows as a grey of 0.45 on black.
  const QColor fill = fillOf(disabled.grabSettled());
  EXPECT_TRUE(ImageCheck::close(fill, QColor::fromRgbF(0.45, 0.45, 0.45), 3))
      << fill.name().toStdString();
}

TEST(GlassButton, OnlyNormalButtonsHaveABorder) {
  EXPECT_EQ(GlassButtonStyle::border(GlassButtonStyle::Normal), QColor::fromRgbF(1, 1, 1, 0.06));
  EXPECT_EQ(GlassButtonStyle::border(GlassButtonStyle::Prominent).alpha(), 0);
  EXPECT_EQ(GlassButtonStyle::border(GlassButtonStyle::Destructive).alpha(), 0);
  // A prominent button's fill is its tint, a little lighter when hovered.
  EXPECT_EQ(GlassButtonStyle::background(GlassButtonStyle::Prominent, true, Qt::white),
            QColor::fromRgbF(1, 1, 1, 0.88));
}

}  // namespace
