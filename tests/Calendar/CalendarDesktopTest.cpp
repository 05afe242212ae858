// The calendar in the real application, with evolution-data-server on a private bus: a
// meeting about to start is announced on the closed island and joined from the Home tab's
// card; an event added while the application runs shows; without the store the card asks
// for access.
#include <gtest/gtest.h>

#include "Harness/EdsBench.h"
#include "Harness/HomeDesktop.h"

namespace {

const QColor kWorkColour(255, 0, 255);
const QColor kLaterColour(0, 200, 255);
const QColor kCalendarRed(255, 59, 48);
const QColor kButtonFill(28, 28, 28);  // a glass button on the black island

class CalendarDesktop : public HomeDesktop {};

TEST_F(CalendarDesktop, MeetingSoonIsAnnouncedAndJoinedFromTheCard) {
  // A weekly stand-up that began two weeks ago: today's occurrence starts in 4 minutes.
  const QDateTime now = QDateTime::currentDateTime();
  EdsBench::addCalendar("work", kWorkColour,
                        Ics::event("standup", "Standup", now.addSecs(4 * 60).addDays(-14), 15,
                                   "RRULE:FREQ=WEEKLY\r\nURL:https://zoom.us/j/4242\r\n"));
  EdsBench eds;
  EDS_BENCH_OR_SKIP(eds);
  startApplication(eds.bus());
  if (HasFatalFailure()) return;

  // The closed island shows the calendar glyph (its red band) in its leading wing.
  ASSERT_TRUE(waitUntil([&] { return count(QRect(480, 0, 140, 30), kCalendarRed) >= 8; }, kWait))
      << keep("calendar-closed");
  keep("calendar-closed");

  // Opened, the Home tab's card lists it under the work calendar's colour; a click on the row
  // inside its join window opens the meeting's link.
  ASSERT_TRUE(openHome()) << keep("calendar-open");
  QRect bar;
  ASSERT_TRUE(waitUntil([&] { return (bar = find(kWidgetArea, kWorkColour)).height() >= 20; }, kWait))
      << keep("calendar-card");
  ASSERT_TRUE(bench.click({bar.x() + 40, bar.center().y()}));
  ASSERT_TRUE(waitUntil([&] { return !opened().isEmpty(); }, kWait)) << keep("calendar-join");
  EXPECT_EQ(opened(), "https://zoom.us/j/4242\n");

  // A calendar added while the application runs shows its event in the card.
  EdsBench::addCalendar("later", kLaterColour,
                        Ics::event("review", "Review", now.addSecs(3 * 3600), 30));
  ASSERT_TRUE(openHome()) << keep("calendar-reopen");
  EXPECT_TRUE(waitUntil([&] { return find(kWidgetArea, kLaterColour).height() >= 20; }, kWait))
      << keep("calendar-added");
  keep("calendar-added");
  EXPECT_TRUE(bench.isApplicationRunning());
}

// With no calendar store on the bus the card offers to ask for access, and asking again
// leaves the application running.
TEST_F(CalendarDesktop, WithoutTheStoreTheCardAsksForAccess) {
  PrivateBus bus;
  PRIVATE_BUS_OR_SKIP(bus);
  startApplication(bus);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(openHome()) << keep("calendar-no-store");
  // The "Allow Calendar" button: a grey capsule at the bottom of the widget column.
  QRect button;
  ASSERT_TRUE(waitUntil(
      [&] { return (button = find(kWidgetArea, kButtonFill, 6)).width() >= 60; }, kWait))
      << keep("calendar-no-store");
  keep("calendar-no-store");
  ASSERT_TRUE(bench.click(button.center()));
  ASSERT_TRUE(openHome());
  EXPECT_GE(find(kWidgetArea, kButtonFill, 6).width(), 60);
  EXPECT_TRUE(bench.isApplicationRunning());
}

}  // namespace
