#include <gtest/gtest.h>

#include <QLocale>

#include "Calendar/CalendarCardModel.h"

namespace {

const QDateTime kStart(QDate(2026, 3, 4), QTime(10, 0));

CalendarPort::Item meeting(bool link) {
  CalendarPort::Item item;
  item.start = kStart;
  item.end = kStart.addSecs(1800);
  if (link) item.meetingURL = QUrl("https://zoom.us/j/1");
  return item;
}

// The labels follow the default locale; the C locale's has no AM/PM.
struct CLocale {
  QLocale previous;
  CLocale() { QLocale::setDefault(QLocale::c()); }
  ~CLocale() { QLocale::setDefault(previous); }
};

}  // namespace

TEST(CalendarCard, TimeLabel) {
  using M = CalendarCardModel;
  CLocale locale;
  const auto link = meeting(true);
  EXPECT_EQ(M::timeLabel(link, kStart.addSecs(-500)), "Join · starts in 9m");
  EXPECT_EQ(M::timeLabel(link, kStart.addSecs(-30)), "Join · starts in 1m");
  EXPECT_EQ(M::timeLabel(link, kStart), "Join · in progress");
  EXPECT_EQ(M::timeLabel(link, kStart.addSecs(600)), "Join · in progress");
  EXPECT_EQ(M::timeLabel(link, kStart.addSecs(-900)), "10:00");

  const auto plain = meeting(false);
  EXPECT_EQ(M::timeLabel(plain, kStart.addSecs(600)),
            "Now · until 10:30");
  EXPECT_EQ(M::timeLabel(plain, kStart.addSecs(-3600 * 12)), "Tomorrow, 10:00");

  auto allDay = meeting(true);
  allDay.isAllDay = true;
  EXPECT_EQ(M::timeLabel(allDay, kStart), "All day");
}
