#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include "Notch/NotchOutline.h"
#include "Notch/NotchViewModel.h"
#include "Notch/QuickIslandSurface.h"
#include "NotchFakes.h"
#include "Harness/EventLoopWait.h"

namespace {

NotchOutline* findOutline(QQuickItem* item) {
  if (auto* outline = qobject_cast<NotchOutline*>(item)) return outline;
  for (QQuickItem* child : item->childItems()) {
    if (NotchOutline* found = findOutline(child)) return found;
  }
  return nullptr;
}

NotchOutline* outlineOf(const IslandSurface& surface) {
  auto* window = qobject_cast<QQuickWindow*>(surface.window());
  return window ? findOutline(window->contentItem()) : nullptr;
}

// The island's window loads its view and draws the outline at the model's size and radii,
// centred at the top of the 820 × 560 window.
TEST(NotchRootView, DrawsTheIslandAtTheModelsSize) {
  NotchViewModel model(makeScreen(1, QRectF(0, 0, 1440, 900), 32), 200);
  QuickIslandSurface surface(model);
  surface.place(IslandSurface::frameFor(QRectF(0, 0, 1440, 900)), nullptr);
  EXPECT_EQ(surface.window()->geometry(), QRect(310, 0, 820, 560));
  NotchOutline* outline = outlineOf(surface);
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(QSizeF(outline->width(), outline->height()), QSizeF(200, 32));
  EXPECT_EQ(outline->mapToScene(QPointF(0, 0)), QPointF(310, 0));
  EXPECT_EQ(outline->bottomRadius(), 10);

  model.setOpen(true);
  EXPECT_TRUE(waitUntil([&] { return outline->width() == 668 && outline->height() == 186; }));
  EXPECT_TRUE(
      waitUntil([&] { return outline->topRadius() == 14 && outline->bottomRadius() == 36; }));
  EXPECT_EQ(outline->mapToScene(QPointF(0, 0)).x(), 76);
}

// The window's input region is kept in its own coordinates.
TEST(NotchRootView, InputRegionIsLocalToTheWindow) {
  NotchViewModel model(makeScreen(1, QRectF(0, 0, 1440, 900), 32), 200);
  QuickIslandSurface surface(model);
  surface.place(IslandSurface::frameFor(QRectF(0, 0, 1440, 900)), nullptr);
  surface.setInputRegion(QRegion(612, 0, 216, 34));
  EXPECT_EQ(surface.inputRegion(), QRegion(302, 0, 216, 34));
  surface.setVisibleShape(QRegion(650, 0, 140, 26));
  EXPECT_EQ(surface.visibleShape(), QRegion(340, 0, 140, 26));
}

}  // namespace
