// The island's surface drawn in pieces: the pieces tile the width on whole device pixels, and
// together they draw what one picture of the whole backdrop would, at any size and look.
#include <gtest/gtest.h>

#include <QPainter>
#include <QQuickItem>

#include "Harness/ViewGrab.h"
#include "Notch/IslandBackdrop.h"

namespace {

using Look = IslandBackdrop::Look;

TEST(IslandBackdrop, PiecesTileTheWidthOnWholeDevicePixels) {
  struct Case {
    QSizeF size;
    double ratio;
    Look look;
  };
  const Case cases[] = {
      {{224, 64}, 1.0, {}},
      {{520.4, 192.6}, 1.0, {14, 36, true, false, 0.2}},
      {{520.4, 192.6}, 1.25, {14, 36, true, true, 0.2}},
      {{333.3, 100}, 1.5, {19.5, 24.25, true, true, 0.3}},
      {{901.7, 300}, 2.0, {6, 10, false, false, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width() << " at " << c.ratio);
    const auto pieces = IslandBackdrop::pieces(c.size, c.ratio, c.look);
    ASSERT_EQ(pieces.size(), 3u);
    int next = 0;
    for (const auto& piece : pieces) {
      EXPECT_EQ(piece.start, next);
      next = piece.start + piece.stretchedTo;
    }
    EXPECT_EQ(next, int(std::ceil(c.size.width() * c.ratio)));
    EXPECT_EQ(pieces[1].width, 1);
    // Both ends hold the outline's curves and the widest shadow's corner.
    const double curves = IslandBackdrop::kSideMargin + c.look.topRadius + c.look.bottomRadius + 6;
    EXPECT_GE(pieces[0].width, curves * c.ratio);
    EXPECT_GE(pieces[2].width, curves * c.ratio);
  }
  // Too narrow for a middle: one picture; nothing to draw: none.
  EXPECT_EQ(IslandBackdrop::pieces({60, 40}, 1.0, {14, 36, true, false, 1}),
            (std::vector<IslandBackdrop::Piece>{{0, 60, 60}}));
  EXPECT_TRUE(IslandBackdrop::pieces({0, 40}, 1.0, {}).empty());
  EXPECT_TRUE(IslandBackdrop::pieces({60, 0}, 1.0, {}).empty());
}

// The backdrop as the renderer draws it beside one picture of the whole painted at once, at
// a fractional place and size, in each style, open and closed.
TEST(IslandBackdrop, PiecesDrawWhatOnePictureWould) {
  struct Case {
    double x;
    QSizeF size;
    Look look;
  };
  const Case cases[] = {
      {0, {224, 64}, {6, 10, false, false, 1}},
      {0.5, {504.6, 192.4}, {14, 36, true, false, 0.17}},
      {3.25, {504.6, 192.4}, {14, 36, true, true, 0.17}},
      {7.7, {231.3, 56}, {6, 10, false, true, 0.6}},
      {1, {80, 60}, {14, 36, true, true, 0.5}},  // one piece
  };
  // One item drawn at each case in turn, as the island changes its size and look.
  ViewScene scene(R"(
import QtQuick
import Tamberlyn
Rectangle {
    width: 560; height: 240; color: "#808080"
    IslandBackdrop { objectName: "backdrop" }
}
)");
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  QObject* backdrop = scene.find("backdrop");
  ASSERT_TRUE(backdrop);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " open "
                                    << c.look.open << " glass " << c.look.glass);
    const std::pair<const char*, QVariant> properties[] = {
        {"x", c.x},
        {"width", c.size.width()},
        {"height", c.size.height()},
        {"topRadius", c.look.topRadius},
        {"bottomRadius", c.look.bottomRadius},
        {"isOpen", c.look.open},
        {"glass", c.look.glass},
        {"notchFraction", c.look.notchFraction},
    };
    for (const auto& [name, value] : properties) backdrop->setProperty(name, value);
    const QImage drawn = scene.grabSettled().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // The renderer places a picture on the nearest whole pixel.
    QImage whole(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(QColor(0x80, 0x80, 0x80));
    QImage picture(int(std::ceil(c.size.width())), int(std::ceil(c.size.height())),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
      QPainter painter(&picture);
      IslandBackdrop::paint(&painter, c.size, c.look);
    }
    QPainter(&whole).drawImage(QPoint(qRound(c.x), 0), picture);

    const auto difference = ImageCheck::compare(drawn, whole, 2);
    EXPECT_EQ(difference.differingPixels, 0) << "largest " << difference.largestDelta;
    // Not two empty pictures: the island darkens the grey in its middle.
    const QPoint middle(int(c.x + c.size.width() / 2), int((c.size.height() - 32) / 2));
    EXPECT_LT(qRed(drawn.pixel(middle)), 0x80 - 40);
  }
}

}  // namespace
