/*
 * Checks how the widget pager chooses, steps through and remembers its page among the widgets
 * enabled in the preferences. A living pager follows changes to those preferences and writes its
 * selection back to them. Scroll gestures are timed by a manual clock, so time passes only where a
 * test advances it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Runtime/Clock.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"
#include "Widgets/WidgetPagerModel.h"

namespace {

// A pager works on this fixture's preferences and clock, so the fixture has to outlive it.
struct PagerFixture {
  ManualClock clock;
  TempDir dir;
  Preferences prefs{QString::fromStdString(dir.file("prefs.conf"))};
  std::unique_ptr<WidgetPagerModel> make() {
    return std::make_unique<WidgetPagerModel>(prefs, clock, WidgetPagerModel::Pages{});
  }
};

using W = HomeWidget;

}  // namespace

TEST(WidgetPager, FirstPageStepsWithWrapAndRemembers) {
  PagerFixture f;
  f.prefs.setHomeWidgets({W::calendar, W::reminders});
  f.prefs.setHomeWidgetSelection(QStringLiteral("pullRequests"));  // not enabled
  auto pager = f.make();
  EXPECT_EQ(pager->selection(), W::calendar);
  // Wrapping changes the page but not the direction: going back from the first page to the last
  // still counts as coming from the leading side.
  pager->step(-1);
  EXPECT_EQ(pager->selection(), W::reminders);
  EXPECT_TRUE(pager->fromLeading());
  EXPECT_EQ(f.prefs.homeWidgetSelection(), "reminders");
  pager->step(+1);
  EXPECT_EQ(pager->selection(), W::calendar);
  EXPECT_FALSE(pager->fromLeading());

  f.prefs.setHomeWidgets({});
  EXPECT_EQ(f.make()->selection(), W::calendar);
  EXPECT_FALSE(f.make()->hasNavigation());
}

TEST(WidgetPager, PagesOverDistinctWidgetsAndLeavesOneSwitchedOff) {
  PagerFixture f;
  f.prefs.setHomeWidgets({W::reminders, W::reminders});
  auto pager = f.make();
  EXPECT_FALSE(pager->hasNavigation()) << "one widget named twice is one widget";
  pager->step(1);
  EXPECT_EQ(pager->selection(), W::reminders);

  f.prefs.setHomeWidgets({W::calendar, W::pullRequests, W::reminders});
  QSignalSpy selection(pager.get(), &WidgetPagerModel::selectionChanged);
  EXPECT_TRUE(pager->hasNavigation());
  // The selection moves to the first widget of the new list. One signal in total also shows that
  // enabling more widgets above emitted none.
  f.prefs.setHomeWidgets({W::pullRequests, W::calendar});  // the shown one is switched off
  EXPECT_EQ(pager->selection(), W::pullRequests);
  EXPECT_EQ(selection.count(), 1);
  pager->step(1);
  EXPECT_EQ(pager->selection(), W::calendar);
}

TEST(WidgetPager, HorizontalScrollingTurnsOnePagePerGesture) {
  PagerFixture f;
  auto pager = f.make();  // all three widgets
  ASSERT_EQ(pager->selection(), W::calendar);
  EXPECT_FALSE(pager->scroll(2, 10, true)) << "mostly vertical scrolling reaches the list";
  // Taken, but one short of the 28 that turn a page. The 2 from the vertical event is not counted
  // in, and negative deltas go forward.
  EXPECT_TRUE(pager->scroll(-27, 0, true));
  EXPECT_EQ(pager->selection(), W::calendar);
  f.clock.advance(16);
  pager->scroll(-1, 0, true);  // 28 points: one page
  EXPECT_EQ(pager->selection(), W::pullRequests);
  for (int i = 0; i < 10; ++i) {
    f.clock.advance(16);
    pager->scroll(-40, 0, true);
  }
  EXPECT_EQ(pager->selection(), W::pullRequests) << "one gesture turns one page";
  f.clock.advance(400);  // the pause ends the gesture
  pager->scroll(30, 0, true);
  EXPECT_EQ(pager->selection(), W::calendar);
  // Every horizontal notch of a wheel turns a page.
  pager->scroll(-15, 0, false);
  // A notch needs neither the 28 points nor a pause: 15 is enough, with no time passed since the
  // last turn.
  pager->scroll(-15, 0, false);
  EXPECT_EQ(pager->selection(), W::reminders);
}
