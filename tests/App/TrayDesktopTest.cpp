// The real application's status icon on a private X server, with a StatusNotifier tray on a
// private session bus that starts after the application, as it may at login.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "App/TrayWatcher.h"
#include "Harness/HomeDesktop.h"

namespace {

class TrayDesktop : public HomeDesktop {};

// Pixels of `icon`, drawn on `panel`, that stand out from it.
int standingOut(const QImage& icon, const QColor& panel) {
  QImage shown(icon.size(), QImage::Format_RGB32);
  shown.fill(panel);
  QPainter(&shown).drawImage(0, 0, icon);
  int count = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if (std::abs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) > 90) ++count;
    }
  }
  return count;
}

TEST_F(TrayDesktop, ATrayThatComesLaterGetsTheIconAndAClickOpensTheMenu) {
  PrivateBus bus;
  MOCK_OR_SKIP(bus);
  startApplication(bus);
  if (HasFatalFailure()) return;
  // The tray arrives well after the application has looked for one.
  QTest::qWait(3000);
  TrayWatcher tray(bus);
  ASSERT_TRUE(tray.start());
  QString item;
  ASSERT_TRUE(waitUntil(
      [&] {
        item = tray.registeredItem();
        return !item.isEmpty();
      },
      kWait))
      << keep("tray-late");

  // The glyph stands out on a light panel and on a dark one.
  const QImage icon = tray.iconPixmap(item);
  ASSERT_FALSE(icon.isNull());
  const int area = icon.width() * icon.height();
  EXPECT_GT(standingOut(icon, QColor(240, 240, 240)), area / 20);
  EXPECT_GT(standingOut(icon, QColor(30, 30, 30)), area / 20);

  // A left click opens the menu where the pointer is.
  ASSERT_TRUE(bench.movePointer({900, 500}));
  const size_t windowsBefore = bench.windows("[Tt]amberlyn").size();
  ASSERT_TRUE(tray.activate(item, 900, 500));
  uint32_t menu = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (uint32_t window : bench.windows("[Tt]amberlyn")) {
          const QRect frame = bench.windowGeometry(window);
          if (frame.height() > 100 && frame.contains(QPoint(905, 505))) menu = window;
        }
        return menu != 0;
      },
      kWait))
      << windowsBefore << " windows before; " << keep("tray-menu");
}

}  // namespace
