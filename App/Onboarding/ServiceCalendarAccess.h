#pragma once

#include "Onboarding/SetupSources.h"

class CalendarPort;
class RemindersPort;

// The guide's calendar and reminders rows read from the running calendar and reminders
// services: both keep what the store last answered, so a reading never waits on it.
class ServiceCalendarAccess final : public CalendarAccessSource {
 public:
  ServiceCalendarAccess(CalendarPort& calendar, RemindersPort& reminders)
      : calendar_(calendar), reminders_(reminders) {}

  CalendarAccess events() const override;
  CalendarAccess reminders() const override;
  void retry() override;
  void reloadEvents() override;
  void reloadReminders() override;

 private:
  CalendarPort& calendar_;
  RemindersPort& reminders_;
};
