#include <gtest/gtest.h>

#include <QSettings>

#include "AppModel.h"
#include "Notch/ClosedIslandPresenter.h"
#include "Notch/IslandViews.h"
#include "Notch/NotchViewModel.h"
#include "Notch/OpenIslandPresenter.h"
#include "OpenIslandFixture.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"
#include "Support/TransientActivity.h"

namespace {

// A 1440-wide screen whose panel leaves a 32-point notch of 200.
ScreenInfo screen() {
  ScreenInfo info;
  info.id = 7;
  info.frame = QRectF(0, 0, 1440, 900);
  info.visibleFrame = QRectF(0, 32, 1440, 868);
  return info;
}

class IslandViewsTest : public ::testing::Test {
 protected:
  NotchViewModel model{screen(), 200};
  IslandViews views{model, {}};
};

// What the closed island draws sizes the model's closed island, from which the controller
// takes its hit areas.
TEST_F(IslandViewsTest, ClosedSizeFollowsTheClosedContent) {
  EXPECT_EQ(model.closedSize(), QSizeF(200, 32));
  views.closed()->setTransient(TransientActivity::volume(0.5f, false), 1);
  EXPECT_EQ(model.closedSize(), QSizeF(444, 32));
  model.setHovering(true);
  EXPECT_EQ(model.closedSize(), QSizeF(462, 37));
  views.closed()->setTransient(std::nullopt, 2);
  model.setHovering(false);
  EXPECT_EQ(model.closedSize(), QSizeF(200, 32));
}

// An agent-done message makes a click open the agents tab; without one no tab is preferred.
TEST_F(IslandViewsTest, PrimaryTabFollowsTheClosedContent) {
  EXPECT_EQ(model.primaryTab(), std::nullopt);
  views.closed()->setTransient(TransientActivity::agentDone(AgentKind::claude, "site"), 1);
  EXPECT_EQ(model.primaryTab(), NotchTab::agents);
  views.closed()->setTransient(std::nullopt, 2);
  EXPECT_EQ(model.primaryTab(), std::nullopt);
}

// A meeting turning up in the closed island makes the calendar the Home tab's widget, once per
// meeting: paging away while it shows is not undone by a redraw.
TEST(IslandViewsMeetingTest, AMeetingSelectsTheCalendarWidgetOnce) {
  TempDir dir;
  Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
  prefs.setHomeWidgetSelection("reminders");
  NotchViewModel model{screen(), 200};
  IslandViews::Sources sources;
  sources.prefs = &prefs;
  IslandViews views{model, std::move(sources)};

  CalendarPort::Item meeting{"work/1", "Standup", QDateTime::currentDateTime().addSecs(120), {}};
  views.closed()->setLiveEvent(meeting);
  EXPECT_EQ(views.closed()->kind(), "meeting");
  EXPECT_EQ(prefs.homeWidgetSelection(), "calendar");

  prefs.setHomeWidgetSelection("pullRequests");
  views.closed()->setLiveEvent(meeting);
  EXPECT_EQ(prefs.homeWidgetSelection(), "pullRequests");

  views.closed()->setLiveEvent(std::nullopt);
  views.closed()->setLiveEvent(meeting);
  EXPECT_EQ(prefs.homeWidgetSelection(), "calendar");
}

// The open island's shelf tab counts the application's shelf items, as they come and go.
TEST(IslandViewsShelfTest, TheShelfTabCountsTheApplicationsShelf) {
  TempDir dir;
  Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
  QSettings defaults(QString::fromStdString(dir.file("defaults.conf")), QSettings::IniFormat);
  ManualClock clock;
  ManualScheduler scheduler(clock);
  auto shelf = std::make_unique<FakeShelf>();
  FakeShelf& items = *shelf;
  items.setItemCount(2);
  ModelServices services;
  services.prefs = &prefs;
  services.defaults = &defaults;
  services.clock = &clock;
  services.scheduler = &scheduler;
  services.shelf = std::move(shelf);
  services.playCue = [](SoundEngine::Cue) {};
  services.isTrusted = [] { return false; };
  AppModel app(std::move(services));
  NotchViewModel model{screen(), 200};
  IslandViews::Sources sources;
  sources.app = &app;
  IslandViews views{model, std::move(sources)};

  EXPECT_EQ(views.open()->shelfBadge(), 2);
  items.setItemCount(3);
  EXPECT_EQ(views.open()->shelfBadge(), 3);
  items.setItemCount(0);
  EXPECT_EQ(views.open()->shelfBadge(), 0);
}

}  // namespace
