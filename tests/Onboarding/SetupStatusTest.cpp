// The guide's status: readings notify only when they change, side effects run once per change,
// and it refreshes every second only while started.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "GuideFixture.h"
#include "Onboarding/SetupStatus.h"

namespace {

using State = AgentSetup::State;

TEST(SetupStatus, RefreshNotifiesOnlyWhatChanged) {
  GuideFixture f;
  SetupStatus status(f.sources());
  QSignalSpy keys(&status, &SetupStatus::keyboardKeysChanged);
  QSignalSpy calendar(&status, &SetupStatus::calendarChanged);
  QSignalSpy bluetooth(&status, &SetupStatus::bluetoothChanged);
  QSignalSpy github(&status, &SetupStatus::githubChanged);
  QSignalSpy agents(&status, &SetupStatus::agentsChanged);

  status.refresh();
  // Filling the agents map for the first time counts as a change; the second refresh finds the
  // same map and stays silent.
  EXPECT_EQ(agents.size(), 1);  // the first map
  EXPECT_EQ(status.agents().size(), 8u);
  EXPECT_EQ(f.codexRefreshes, 1);
  status.refresh();
  EXPECT_EQ(agents.size(), 1);
  EXPECT_EQ(keys.size() + calendar.size() + bluetooth.size() + github.size(), 0);

  // Three sources change and the calendar does not, so one refresh must send one signal for each
  // of the three and none for the calendar.
  f.setups.emplace(AgentKind::claude, AgentSetup::connected(std::nullopt));
  f.bluetooth.present = true;
  f.github.set(PullRequestsPort::State::signedOut);
  status.refresh();
  EXPECT_EQ(agents.size(), 2);
  EXPECT_EQ(status.agents().at(AgentKind::claude).state(), State::connected);
  EXPECT_EQ(bluetooth.size(), 1);
  EXPECT_EQ(status.bluetooth(), SetupStatus::Bluetooth::present);
  EXPECT_EQ(github.size(), 1);
  EXPECT_EQ(status.github(), PullRequestsPort::State::signedOut);
  EXPECT_EQ(calendar.size(), 0);
}

TEST(SetupStatus, SideEffectsRunOncePerChangeToAvailable) {
  GuideFixture f;
  f.keyboardKeys = false;
  // A state already available when the status is created is its starting point, not a change, so
  // reminders are never reloaded in this test.
  f.calendar.remindersAccess.state = CalendarAccess::State::available;  // already at creation
  SetupStatus status(f.sources());

  status.refresh();
  EXPECT_EQ(f.keyTapStarts, 0);
  EXPECT_EQ(f.calendar.reminderReloads, 0);

  f.keyboardKeys = true;
  // Moving from one unavailable state to noLists is still not available, so no reload follows,
  // while the keys turning available start the tap once.
  f.calendar.eventsAccess.state = CalendarAccess::State::noLists;
  status.refresh();
  EXPECT_EQ(f.keyTapStarts, 1);
  EXPECT_EQ(f.calendar.eventReloads, 0);

  f.calendar.eventsAccess.state = CalendarAccess::State::available;
  // The first refresh sees the change and reloads; the second finds the same state and must not
  // reload again.
  status.refresh();
  status.refresh();
  EXPECT_EQ(f.keyTapStarts, 1);
  EXPECT_EQ(f.calendar.eventReloads, 1);

  // Away from available and back: once more.
  f.calendar.eventsAccess = {CalendarAccess::State::notAnswering, "gone"};
  status.refresh();
  EXPECT_EQ(status.calendar().reason, "gone");
  f.calendar.eventsAccess = {CalendarAccess::State::available, {}};
  status.refresh();
  EXPECT_EQ(f.calendar.eventReloads, 2);
  EXPECT_EQ(f.calendar.reminderReloads, 0);
}

TEST(SetupStatus, TicksEverySecondOnlyWhileStarted) {
  GuideFixture f;
  SetupStatus status(f.sources());
  status.start();
  status.start();  // one timer
  // The first start refreshes at once and the second must add neither a refresh nor a timer. Three
  // seconds then give 1 + 3 = 4, where two timers would have given 7.
  EXPECT_EQ(f.codexRefreshes, 1);
  EXPECT_EQ(f.bluetooth.checks, 1);
  f.scheduler.advance(3000);
  EXPECT_EQ(f.codexRefreshes, 4);

  status.stop();
  f.scheduler.advance(5000);
  EXPECT_EQ(f.codexRefreshes, 4);
  status.stop();  // safe twice

  // Starting after a stop refreshes at once again, so one second later the count is 4 + 1 + 1 = 6.
  status.start();
  f.scheduler.advance(1000);
  EXPECT_EQ(f.codexRefreshes, 6);
}

}  // namespace
