/*
 * Translates what the calendar and reminders services last knew into readings for the guide, and
 * passes its retry and reload requests on to them.
 */
#include "Onboarding/ServiceCalendarAccess.h"

#include "Services/MediaServices.h"
#include "Services/WidgetServices.h"

// Without authorization the default notAnswering stays, with no reason. Empty calendars are not
// told apart, so noLists never comes from here.
CalendarAccess ServiceCalendarAccess::events() const {
  CalendarAccess access;
  if (calendar_.authorized()) access.state = CalendarAccess::State::available;
  return access;
}

CalendarAccess ServiceCalendarAccess::reminders() const {
  CalendarAccess access;
  // Checked before the lists, so an empty list means noLists only once access is granted.
  if (!reminders_.authorized()) {
    access.reason = reminders_.lastRequestError().value_or(QString());
    return access;
  }
  access.state = reminders_.lists().isEmpty() ? CalendarAccess::State::noLists
                                              : CalendarAccess::State::available;
  return access;
}

void ServiceCalendarAccess::retry() {
  calendar_.requestAccess();
  reminders_.requestAccess();
}

void ServiceCalendarAccess::reloadEvents() { calendar_.reload(); }

void ServiceCalendarAccess::reloadReminders() { reminders_.reload(); }
