// The widget pager in the real application: the horizontal wheel (X buttons 6 and 7, as a
// tilting mouse wheel or a touchpad's sideways swipe sends them) turns its pages.
#include <gtest/gtest.h>

#include <QFile>

#include "Harness/HomeDesktop.h"

namespace {

class WidgetPagerDesktop : public HomeDesktop {
 protected:
  QByteArray settings() const {
    QFile file(QString::fromStdString(config.file("Tamberlyn/Tamberlyn.conf")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(WidgetPagerDesktop, TheHorizontalWheelTurnsThePages) {
  PrivateBus bus;
  PRIVATE_BUS_OR_SKIP(bus);
  startApplication(bus, "homeWidgetSelection=calendar\n");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(openHome()) << keep("pager-open");
  const QPoint overWidgets = kWidgetArea.center();
  ASSERT_TRUE(bench.movePointer(overWidgets));

  // Right (button 7) pages forward, left (button 6) back; each notch is one page.
  ASSERT_TRUE(bench.click(overWidgets, 7));
  ASSERT_TRUE(waitUntil([&] { return settings().contains("homeWidgetSelection=pullRequests"); },
                        kWait))
      << keep("pager-right");
  ASSERT_TRUE(bench.click(overWidgets, 6));
  EXPECT_TRUE(
      waitUntil([&] { return settings().contains("homeWidgetSelection=calendar"); }, kWait))
      << keep("pager-left");
  EXPECT_TRUE(bench.isApplicationRunning());
}

}  // namespace
