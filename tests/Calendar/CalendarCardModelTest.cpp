#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>

#include "Calendar/CalendarCardModel.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"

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

namespace {

class FixedCalendar final : public CalendarPort {
 public:
  void start() override {}
  bool authorized() const override { return true; }
  const QList<Item>& upcoming() const override { return items; }
  void setItems(QList<Item> next) {
    items = std::move(next);
    Q_EMIT upcomingChanged();
  }
  QList<Item> items;
};

// Passes every task to a ManualScheduler and keeps the delays asked for.
class DelayRecorder final : public Scheduler {
 public:
  explicit DelayRecorder(ManualScheduler& inner) : inner_(inner) {}
  std::shared_ptr<ScheduledWork> after(double seconds, std::function<void()> task) override {
    delays.push_back(seconds);
    return inner_.after(seconds, std::move(task));
  }
  std::vector<double> delays;

 private:
  ManualScheduler& inner_;
};

}  // namespace

// Row labels ("starts in 9m") age every 30 s; with no rows only the day can change, which
// must not wake the process every 30 s.
TEST(CalendarCard, TicksEvery30sOnlyWithRowsAndFollowsTheDayWithout) {
  CLocale locale;
  ManualClock clock(QDateTime(QDate(2026, 3, 3), QTime(23, 55)));
  ManualScheduler manual(clock);
  DelayRecorder scheduler(manual);
  FixedCalendar calendar;
  CalendarCardModel model(calendar, clock, scheduler);

  // Five minutes to midnight: it looks again one second after it, then every ten minutes.
  ASSERT_EQ(scheduler.delays.size(), 1u);
  EXPECT_DOUBLE_EQ(scheduler.delays.back(), 301.0);
  QSignalSpy day(&model, &CalendarCardModel::dayChanged);
  manual.advance(301'000);
  EXPECT_EQ(day.count(), 1);
  EXPECT_EQ(model.dayOfMonth(), "4");
  EXPECT_EQ(manual.pendingCount(), 1u);
  EXPECT_DOUBLE_EQ(scheduler.delays.back(), 600.0);

  // Rows arrive: their labels follow the time every 30 s.
  calendar.setItems({meeting(true)});
  EXPECT_DOUBLE_EQ(scheduler.delays.back(), 30.0);
  EXPECT_EQ(manual.pendingCount(), 1u);
  QSignalSpy labels(&model, &QAbstractItemModel::dataChanged);
  manual.advance(30'000);
  EXPECT_EQ(labels.count(), 1);
}

// The model lives as long as the island: a card shown again reads its rows as of that moment,
// not as of the last 30 s tick.
TEST(CalendarCard, ShownAgainReadsTheRowsAsOfNow) {
  CLocale locale;
  ManualClock clock(kStart.addSecs(-20));
  ManualScheduler scheduler(clock);
  FixedCalendar calendar;
  calendar.items = {meeting(true)};
  CalendarCardModel model(calendar, clock, scheduler);
  const auto label = [&] {
    return model.data(model.index(0), CalendarCardModel::TimeLabelRole).toString();
  };
  EXPECT_EQ(label(), "Join · starts in 1m");
  clock.advance(21'000);  // the island opens a second after the start
  model.appear();
  EXPECT_EQ(label(), "Join · in progress");
}
