// The calendar in the real application, with evolution-data-server on a private bus: a
// meeting about to start is announced on the closed island, stays there, and is joined from
// the Home tab's card; an event added while the application runs shows; without the store the card asks
// for access.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Harness/EdsBench.h"
#include "Harness/HomeDesktop.h"

namespace {

const QColor kWorkColour(255, 0, 255);
const QColor kLaterColour(0, 200, 255);
const QColor kCalendarRed(255, 59, 48);
const QColor kButtonFill(28, 28, 28);  // a glass button on the black island

class CalendarDesktop : public HomeDesktop {
 protected:
  // Waits until `colour` is found in the widget column in the same place in two grabs in a row
  // and `whole` takes it: the island has finished opening, and a click or a measure of it holds.
  template <typename Whole>
  bool waitForSettled(const QColor& colour, int tolerance, QRect* found, Whole whole) {
    return waitUntil(
        [&] {
          const QRect before = *found;
          *found = find(kWidgetArea, colour, tolerance);
          return whole(*found) && *found == before;
        },
        kWait);
  }
};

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
  // After the 6 s announcement the meeting itself stays until it starts.
  QElapsedTimer sinceShown;
  sinceShown.start();
  ASSERT_TRUE(waitUntil([&] { return sinceShown.elapsed() > 9000; }, kWait));
  EXPECT_GE(count(QRect(480, 0, 140, 30), kCalendarRed), 8) << keep("calendar-live");
  keep("calendar-live");

  // Opened, the Home tab's card lists it under the work calendar's colour; a click on the row
  // inside its join window opens the meeting's link.
  ASSERT_TRUE(openHome()) << keep("calendar-open");
  QRect bar;
  ASSERT_TRUE(waitForSettled(kWorkColour, 40, &bar, [](QRect r) { return r.height() >= 20; }))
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

// Today's next three events, each in a calendar of its own colour, under either renderer: an
// all-day event, one under way and a meeting in 4 minutes, the one the closed island counts
// down. The card draws all three rows whole (each colour bar 24 high) in order inside the
// island, which goes on below the last one, and the meeting is joined from its row.
class CalendarRows : public CalendarDesktop, public ::testing::WithParamInterface<const char*> {};

TEST_P(CalendarRows, ThreeEventsShowWholeInsideTheIsland) {
  const QDateTime now = QDateTime::currentDateTime();
  if (now.time() > QTime(23, 20) || now.time() < QTime(0, 30))
    GTEST_SKIP() << "the events would cross midnight";
  const QDate today = now.date();
  const QColor kMeetingColour(255, 204, 0);
  EdsBench::addCalendar("allday", kWorkColour,
                        "BEGIN:VEVENT\r\nUID:offsite\r\nDTSTAMP:" + Ics::utc(now) +
                            "\r\nDTSTART;VALUE=DATE:" + Ics::date(today) +
                            "\r\nDTEND;VALUE=DATE:" + Ics::date(today.addDays(1)) +
                            "\r\nSUMMARY:Offsite\r\nEND:VEVENT\r\n");
  EdsBench::addCalendar("underway", kLaterColour,
                        Ics::event("focus", "Focus time", now.addSecs(-10 * 60), 60));
  EdsBench::addCalendar("meeting", kMeetingColour,
                        Ics::event("sync", "Sync", now.addSecs(4 * 60), 15,
                                   "URL:https://zoom.us/j/777\r\n"));
  EdsBench eds;
  EDS_BENCH_OR_SKIP(eds);
  QProcessEnvironment renderer;
  renderer.insert(GetParam() == std::string("software") ? "QT_QUICK_BACKEND" : "QSG_RHI_BACKEND",
                  GetParam());
  startApplication(eds.bus(), {}, renderer);
  if (HasFatalFailure()) return;
  // The meeting is announced first (for 6 s), then counted down by the closed island.
  ASSERT_TRUE(waitUntil([&] { return count(QRect(480, 0, 140, 30), kCalendarRed) >= 8; }, kWait))
      << keep("calendar-rows-closed");
  QElapsedTimer sinceShown;
  sinceShown.start();
  ASSERT_TRUE(waitUntil([&] { return sinceShown.elapsed() > 7000; }, kWait));
  ASSERT_TRUE(openHome()) << keep("calendar-rows-open");

  const std::string shot = std::string("calendar-rows-") + GetParam();
  const std::vector<QColor> colours = {kWorkColour, kLaterColour, kMeetingColour};
  // Measured once the rows are found in the same places twice: while the island opens, the
  // card shows a part of a row.
  std::vector<QRect> bars;
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::vector<QRect> before = std::move(bars);
        bars.clear();
        for (const QColor& colour : colours) bars.push_back(find(kWidgetArea, colour, 30));
        return std::all_of(bars.begin(), bars.end(), [](QRect r) { return r.height() >= 22; }) &&
               bars == before;
      },
      kWait))
      << keep(shot.c_str());
  keep(shot.c_str());
  for (const QRect& bar : bars) EXPECT_TRUE(bar.height() >= 22 && bar.height() <= 26) << bar.height();
  for (size_t i = 1; i < bars.size(); ++i) EXPECT_GT(bars[i].top(), bars[i - 1].bottom()) << i;
  // Beside and below the last row the island is still black for a few points: no edge cuts it.
  const QImage screen = bench.grabScreen();
  const QRect last = bars.back();
  for (int y = last.top(); y <= last.bottom() + 6; ++y)
    EXPECT_LT(screen.pixelColor(last.x() - 2, y).lightness(), 20) << y << keep(shot.c_str());

  // The meeting's row, inside its join window, opens the meeting.
  ASSERT_TRUE(bench.click({last.x() + 40, last.center().y()}));
  ASSERT_TRUE(waitUntil([&] { return !opened().isEmpty(); }, kWait)) << keep("calendar-rows-join");
  EXPECT_EQ(opened(), "https://zoom.us/j/777\n");
}

INSTANTIATE_TEST_SUITE_P(Renderer, CalendarRows, ::testing::Values("software", "opengl"),
                         [](const auto& info) { return std::string(info.param); });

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
  ASSERT_TRUE(waitForSettled(kButtonFill, 6, &button, [](QRect r) { return r.width() >= 60; }))
      << keep("calendar-no-store");
  keep("calendar-no-store");
  ASSERT_TRUE(bench.click(button.center()));
  ASSERT_TRUE(openHome());
  EXPECT_GE(find(kWidgetArea, kButtonFill, 6).width(), 60);
  EXPECT_TRUE(bench.isApplicationRunning());
}

}  // namespace
