/*
 * Checks how two service ports are turned into the access states that the guide's rows show. The
 * fakes hold plain fields which the test changes between reads, so one access object must give a
 * new answer as soon as a port does. Requests and reloads going the other way are only counted.
 */
#include <gtest/gtest.h>

#include "Onboarding/ServiceCalendarAccess.h"
#include "Services/MediaServices.h"
#include "Services/WidgetServices.h"

namespace {

struct FakeCalendar : CalendarPort {
  void start() override {}
  bool authorized() const override { return answers; }
  void requestAccess() override { ++requests; }
  void reload() override { ++reloads; }
  bool answers = false;
  int requests = 0;
  int reloads = 0;
};

struct FakeReminders : RemindersPort {
  void start() override {}
  bool authorized() const override { return answers; }
  const QList<List>& lists() const override { return taskLists; }
  std::optional<QString> lastRequestError() const override { return error; }
  void requestAccess() override { ++requests; }
  void reload() override { ++reloads; }
  bool answers = false;
  QList<List> taskLists;
  std::optional<QString> error;
  int requests = 0;
  int reloads = 0;
};

// The guide's rows read what the running services last heard from the calendar store.
TEST(ServiceCalendarAccess, RowsFollowTheServicesAndTryAgainAsksBoth) {
  FakeCalendar calendar;
  FakeReminders reminders;
  ServiceCalendarAccess access(calendar, reminders);

  // Neither port is authorized yet, which reads as notAnswering. For reminders, the port's last
  // request error becomes the reason.
  EXPECT_EQ(access.events().state, CalendarAccess::State::notAnswering);
  reminders.error = QStringLiteral("The store refused");
  EXPECT_EQ(access.reminders(), (CalendarAccess{CalendarAccess::State::notAnswering,
                                                QStringLiteral("The store refused")}));

  calendar.answers = true;
  reminders.answers = true;
  EXPECT_EQ(access.events().state, CalendarAccess::State::available);
  // Permission alone is not enough for reminders: authorized with no task lists gives noLists, and
  // a single list makes it available.
  EXPECT_EQ(access.reminders().state, CalendarAccess::State::noLists);
  reminders.taskLists = {{QStringLiteral("tasks"), QStringLiteral("Tasks"), Qt::blue}};
  EXPECT_EQ(access.reminders().state, CalendarAccess::State::available);

  // Retrying asks each port once and must not reload, since a reload from it would raise a count
  // below to 2.
  access.retry();
  access.reloadEvents();
  access.reloadReminders();
  EXPECT_EQ(calendar.requests, 1);
  EXPECT_EQ(reminders.requests, 1);
  EXPECT_EQ(calendar.reloads, 1);
  EXPECT_EQ(reminders.reloads, 1);
}

}  // namespace
