// The calendar and reminders services against a real evolution-data-server on a private
// session bus, with calendars and task lists seeded into this test's own data folder.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <map>

#include "Calendar/CalendarCardModel.h"
#include "Calendar/CalendarService.h"
#include "Platform/EdsLibecalSession.h"
#include "Preferences/Preferences.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Harness/EventLoopWait.h"
#include "Harness/EdsBench.h"
#include "Harness/GLibSessionBus.h"
#include "Harness/QStringPrinters.h"
#include "Harness/TempDir.h"
#include "Widgets/RemindersService.h"
#include "Widgets/RemindersWidgetModel.h"

namespace {

using namespace Ics;

// The store on a private bus that this process then uses as its session bus.
#define STORE_OR_SKIP(store)                                                           \
  do {                                                                                 \
    EDS_BENCH_OR_SKIP(store);                                                          \
    qputenv("DBUS_SESSION_BUS_ADDRESS", (store).bus().address().toLocal8Bit());        \
    ASSERT_TRUE(waitUntilGLibSessionBusIsLive()) << "an earlier bus is still held";     \
  } while (0)

}  // namespace

TEST(EdsStore, EventsRecurrencesNoticesAndLiveChanges) {
  const QDateTime now = QDateTime::currentDateTime();
  const QDateTime soon = now.addSecs(4 * 60);
  writeSeedFile(EdsBench::calendarFile(),
            calendar(event("weekly", "Standup", soon.addDays(-14), 15,
                           "RRULE:FREQ=WEEKLY\r\nURL:https://zoom.us/j/4242\r\n") +
                     event("cancelled", "Gone", now.addSecs(3600), 30, "STATUS:CANCELLED\r\n") +
                     event("later", "Review", now.addSecs(2 * 3600), 30,
                           "DESCRIPTION:notes https://example.com and "
                           "https://meet.google.com/abc-defg\r\n")));
  EdsBench store;
  STORE_OR_SKIP(store);

  TempDir dir;
  Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
  CalendarService::Options options;
  options.session = makeLibecalSession();
  options.prefs = &prefs;
  CalendarService service(std::move(options));
  QList<CalendarPort::Item> notices;
  service.onEventSoon = [&](const CalendarPort::Item& item) { notices << item; };
  service.start();

  ASSERT_TRUE(waitUntil([&] { return service.upcoming().size() == 2; }, 60000));
  EXPECT_TRUE(service.authorized());
  const CalendarPort::Item standup = service.upcoming()[0];
  EXPECT_EQ(standup.title, "Standup");
  EXPECT_TRUE(standup.isRecurring);
  EXPECT_EQ(standup.start.toSecsSinceEpoch(), soon.toSecsSinceEpoch()) << "today's occurrence";
  EXPECT_EQ(standup.meetingURL, QUrl("https://zoom.us/j/4242"));
  EXPECT_EQ(service.upcoming()[1].meetingURL, QUrl("https://meet.google.com/abc-defg"));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].id, standup.id);
  ASSERT_TRUE(service.liveEvent());
  EXPECT_EQ(service.liveEvent()->id, standup.id);

  // A calendar added while running shows its event without waiting for the minute's poll.
  EdsBench::addCalendar("extra", QColor("#00aa00"), event("added", "Added", now.addSecs(3 * 3600), 30));
  ASSERT_TRUE(waitUntil([&] { return service.upcoming().size() == 3; }, 30000));
  EXPECT_EQ(service.upcoming()[2].title, "Added");
  EXPECT_EQ(service.upcoming()[2].color, QColor("#00aa00"));
}

TEST(EdsStore, RemindersListAddAndComplete) {
  const QDate today = QDate::currentDate();
  const QString file = EdsBench::tasksFile();
  writeSeedFile(
      file,
      calendar(
          todo("t1", "Overdue thing", 1, "DUE;VALUE=DATE:" + date(today.addDays(-1)) + "\r\n") +
          todo("t2", "Today thing", 2, "DUE;VALUE=DATE:" + date(today) + "\r\n") +
          todo("t3", "Tomorrow thing", 3, "DUE;VALUE=DATE:" + date(today.addDays(1)) + "\r\n") +
          todo("t4", "Undated thing", 4) +
          todo("t5", "Done thing", 5,
               "STATUS:COMPLETED\r\nCOMPLETED:" + utc(QDateTime::currentDateTimeUtc()) + "\r\n")));
  EdsBench store;
  STORE_OR_SKIP(store);

  TempDir dir;
  Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
  RemindersService service(RemindersService::Options{makeLibecalSession(), &prefs});
  service.start();
  auto titles = [&] {
    QStringList result;
    for (const auto& item : service.items()) result << item.title;
    return result;
  };
  ASSERT_TRUE(waitUntil([&] { return !service.items().isEmpty(); }, 60000));
  EXPECT_EQ(titles(), (QStringList{"Overdue thing", "Today thing", "Undated thing"}));
  EXPECT_TRUE(service.items()[0].isOverdue);
  EXPECT_FALSE(service.items()[1].isOverdue);
  EXPECT_FALSE(service.items()[1].dueHasTime);

  service.add(QStringLiteral(" Buy tea "));
  ASSERT_TRUE(waitUntil([&] { return titles().contains("Buy tea"); }, 30000));
  ASSERT_TRUE(waitUntil([&] { return readSeedFile(file).contains("SUMMARY:Buy tea"); }, 30000));

  service.complete(service.items()[1]);
  EXPECT_FALSE(titles().contains("Today thing"));
  ASSERT_TRUE(waitUntil(
      [&] { return component(readSeedFile(file), "t2").contains("STATUS:COMPLETED"); },
      30000));
  service.reload();
  waitUntil([] { return false; }, 1000);
  EXPECT_FALSE(titles().contains("Today thing")) << "the completed reminder stays gone";
}

// A daily series with one day left out and one occurrence moved: each day of the window is
// read once, the left-out day not at all, and the moved one only at its new time with its
// own title.
TEST(EdsStore, LeftOutAndMovedOccurrencesReplaceTheSeries) {
  const QDateTime first = QDateTime(QDate::currentDate().addDays(1), QTime(9, 0)).toUTC();
  const QDateTime skipped = first.addDays(1);
  const QDateTime moved = first.addDays(2);
  writeSeedFile(EdsBench::calendarFile(),
                calendar(event("daily", "Daily", first, 30,
                               "RRULE:FREQ=DAILY;COUNT=5\r\nEXDATE:" + utc(skipped) + "\r\n") +
                         event("daily", "Daily, later", moved.addSecs(3 * 3600), 30,
                               "RECURRENCE-ID:" + utc(moved) + "\r\n")));
  EdsBench store;
  STORE_OR_SKIP(store);

  auto session = makeLibecalSession();
  std::optional<QList<EdsSession::Event>> events;
  bool answered = false;
  session->fetchEvents(first.addDays(-1), first.addDays(10), [&](auto result) {
    events = std::move(result);
    answered = true;
  });
  ASSERT_TRUE(waitUntil([&] { return answered; }, 60000));
  ASSERT_TRUE(events);
  std::map<qint64, QString> seen;
  for (const EdsSession::Event& event : *events) {
    EXPECT_TRUE(seen.emplace(event.start.toSecsSinceEpoch(), event.title).second)
        << "twice at " << event.start.toString(Qt::ISODate).toStdString();
    EXPECT_TRUE(event.isRecurring);
  }
  const std::map<qint64, QString> expected = {
      {first.toSecsSinceEpoch(), "Daily"},
      {moved.addSecs(3 * 3600).toSecsSinceEpoch(), "Daily, later"},
      {first.addDays(3).toSecsSinceEpoch(), "Daily"},
      {first.addDays(4).toSecsSinceEpoch(), "Daily"}};
  EXPECT_EQ(seen, expected);
}

namespace {

// This process's resident memory in MB.
qint64 residentMB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
  }
  return -1;
}

}  // namespace

// An event repeating every minute with a 1 MB description, and 3,000 open reminders: the
// reading keeps a bounded number of occurrences, each with a short copy of the text, the
// reminders list is cut, and memory stays within 300 MB of where it started. The event is
// expanded without a copy per occurrence: the answer comes in seconds (the wait below is
// generous for a loaded machine); copying the event for each of its 2,900 occurrences took
// minutes and gigabytes.
TEST(EdsStore, MinutelyRepeatsWithHugeTextAndManyRemindersStayBounded) {
  const QDateTime now = QDateTime::currentDateTime();
  const QByteArray description = "DESCRIPTION:" + QByteArray(1024 * 1024, 'd') + "\r\n";
  writeSeedFile(EdsBench::calendarFile(),
                calendar(event("flood", QByteArray(100000, 'T'), now.addSecs(-3 * 3600), 1,
                               "RRULE:FREQ=MINUTELY\r\n" + description)));
  QByteArray todos;
  for (int i = 0; i < 3000; ++i) todos += todo("r" + QByteArray::number(i), "Reminder", i % 50);
  writeSeedFile(EdsBench::tasksFile(), calendar(todos));
  EdsBench store;
  STORE_OR_SKIP(store);
  const qint64 before = residentMB();

  auto session = makeLibecalSession();
  std::optional<QList<EdsSession::Event>> events;
  bool answered = false;
  session->fetchEvents(now.addSecs(-3600), now.addDays(2), [&](auto result) {
    events = std::move(result);
    answered = true;
  });
  ASSERT_TRUE(waitUntil([&] { return answered; }, 60000));
  ASSERT_TRUE(events);
  EXPECT_GT(events->size(), 12);
  EXPECT_LE(events->size(), 200);
  for (const EdsSession::Event& event : *events) {
    EXPECT_LE(event.title.size(), 8192);
    ASSERT_TRUE(event.notes);
    EXPECT_LE(event.notes->size(), 8192);
  }

  TempDir dir;
  Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
  RemindersService reminders(RemindersService::Options{makeLibecalSession(), &prefs});
  reminders.start();
  ASSERT_TRUE(waitUntil([&] { return !reminders.items().isEmpty(); }, 120000));
  EXPECT_EQ(reminders.items().size(), 200);
  // Unbounded, this grew past 6 GB; the sanitised build keeps freed memory in quarantine.
  const qint64 grown = residentMB() - before;
  RecordProperty("grownMb", int(grown));
  EXPECT_LT(grown, 300);
}

TEST(EdsStore, WithoutTheStoreThereIsNoAccess) {
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tamberlyn-no-bus");
  ASSERT_TRUE(waitUntilGLibSessionBusIsLive()) << "an earlier bus is still held";
  TempDir dir;
  Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
  CalendarService::Options options;
  options.session = makeLibecalSession();
  options.prefs = &prefs;
  CalendarService calendar(std::move(options));
  QSignalSpy upcoming(&calendar, &CalendarPort::upcomingChanged);
  calendar.start();
  RemindersService reminders(RemindersService::Options{makeLibecalSession(), &prefs});
  QSignalSpy error(&reminders, &RemindersPort::lastRequestErrorChanged);
  reminders.requestAccess();
  ASSERT_TRUE(waitUntil([&] { return error.count() == 1; }, 30000));
  EXPECT_FALSE(calendar.authorized());
  EXPECT_TRUE(calendar.upcoming().isEmpty());
  EXPECT_FALSE(reminders.authorized());
  EXPECT_EQ(reminders.lastRequestError(), "The calendar service is not answering");
}

namespace {

// The calendar and the reminders on one session, as the application has them, with their
// minute's reload held back: whatever they show comes from the store's own signals.
struct StoreViews {
  TempDir dir;
  Preferences prefs{QString::fromStdString(dir.file("prefs.conf"))};
  ManualClock clock{QDateTime::currentDateTime()};
  ManualScheduler scheduler{clock};
  std::shared_ptr<EdsSession> session = makeLibecalSession();
  CalendarService calendar{CalendarService::Options{session, &prefs, nullptr, &scheduler}};
  RemindersService reminders{RemindersService::Options{session, &prefs, nullptr, &scheduler}};

  bool showsAll() const {
    return calendar.authorized() && calendar.upcoming().size() == 1 && reminders.authorized() &&
           reminders.items().size() == 1 && !reminders.lists().isEmpty();
  }
  std::string state() const {
    return QStringLiteral(" (calendar %1 with %2, reminders %3 with %4 in %5 lists)")
        .arg(calendar.authorized())
        .arg(calendar.upcoming().size())
        .arg(reminders.authorized())
        .arg(reminders.items().size())
        .arg(reminders.lists().size())
        .toStdString();
  }
  bool showsNone() const {
    return !calendar.authorized() && calendar.upcoming().isEmpty() && !reminders.authorized() &&
           reminders.items().isEmpty();
  }
};

}  // namespace

// The store starts after the application, then ends (an update, a crash) and comes back:
// while it is away neither the calendar nor the reminders count as allowed, and once it
// answers both show what it holds at once.
TEST(EdsStore, ViewsFollowTheStoreStartingLateEndingAndComingBack) {
  const QDateTime now = QDateTime::currentDateTime();
  writeSeedFile(EdsBench::calendarFile(),
                calendar(event("review", "Review", now.addSecs(2 * 3600), 30)));
  writeSeedFile(EdsBench::tasksFile(), calendar(todo("t1", "Undated thing", 1)));
  if (!EdsBench::isInstalled()) GTEST_SKIP() << "evolution-data-server is not installed";
  EdsBench store;
  PRIVATE_BUS_OR_SKIP(store.bus());
  qputenv("DBUS_SESSION_BUS_ADDRESS", store.bus().address().toLocal8Bit());
  ASSERT_TRUE(waitUntilGLibSessionBusIsLive()) << "an earlier bus is still held";

  StoreViews views;
  QSignalSpy answered(&views.reminders, &RemindersPort::lastRequestErrorChanged);
  // Both ask at once, as at the application's start.
  views.calendar.start();
  views.reminders.start();
  views.reminders.requestAccess();
  ASSERT_TRUE(waitUntil([&] { return answered.count() == 1; }, 30000))
      << "the reminders were answered without a store";
  EXPECT_EQ(views.reminders.lastRequestError(), "The calendar service is not answering");
  EXPECT_TRUE(views.showsNone());

  ASSERT_TRUE(store.start()) << store.error().toStdString();
  EXPECT_TRUE(waitUntil([&] { return views.showsAll(); }, 60000)) << "the store started late" << views.state();

  store.stop();
  EXPECT_TRUE(waitUntil([&] { return views.showsNone(); }, 60000)) << "the store ended" << views.state();

  ASSERT_TRUE(store.start()) << store.error().toStdString();
  EXPECT_TRUE(waitUntil([&] { return views.showsAll(); }, 60000)) << "the store came back" << views.state();
  EXPECT_EQ(views.calendar.upcoming()[0].title, "Review");
}

// The registry answers while the calendar factory is gone (a crash, a bus that cannot start
// it): that is no store, as when the whole store is down, and a typed reminder is not taken.
// Neither widget asks for access before the store has first answered; once the factory is
// back, everything shows again.
TEST(EdsStore, ARegistryWithoutItsCalendarFactoryIsNoStore) {
  const QDateTime now = QDateTime::currentDateTime();
  writeSeedFile(EdsBench::calendarFile(),
                calendar(event("review", "Review", now.addSecs(2 * 3600), 30)));
  writeSeedFile(EdsBench::tasksFile(), calendar(todo("t1", "Undated thing", 1)));
  EdsBench store;
  STORE_OR_SKIP(store);

  StoreViews views;
  CalendarCardModel card(views.calendar, views.clock, views.scheduler);
  bool editing = false;
  RemindersWidgetModel widget(views.reminders, views.clock, views.scheduler, &editing);
  QStringList cardContents{card.content()};
  QObject::connect(&card, &CalendarCardModel::contentChanged,
                   [&] { cardContents << card.content(); });
  int remindersAskedForAccess = widget.asksForAccess();
  QObject::connect(&widget, &RemindersWidgetModel::authorizedChanged,
                   [&] { remindersAskedForAccess += widget.asksForAccess(); });
  views.calendar.start();
  views.reminders.start();
  ASSERT_TRUE(waitUntil([&] { return views.showsAll(); }, 60000)) << views.state();
  EXPECT_EQ(cardContents.first(), "waiting");
  EXPECT_FALSE(cardContents.contains("access")) << cardContents.join(", ").toStdString();
  EXPECT_EQ(remindersAskedForAccess, 0);

  store.killCalendarFactory();
  EXPECT_TRUE(waitUntil([&] { return views.showsNone(); }, 60000))
      << "the factory is gone" << views.state();
  EXPECT_EQ(card.content(), "access");
  EXPECT_TRUE(widget.asksForAccess());
  QSignalSpy answered(&views.reminders, &RemindersPort::lastRequestErrorChanged);
  views.reminders.requestAccess();
  ASSERT_TRUE(waitUntil([&] { return answered.count() == 1; }, 30000));
  EXPECT_EQ(views.reminders.lastRequestError(), "The calendar service is not answering");
  EXPECT_TRUE(views.showsNone()) << views.state();

  ASSERT_TRUE(store.startCalendarFactory()) << store.error().toStdString();
  EXPECT_TRUE(waitUntil([&] { return views.showsAll(); }, 60000))
      << "the factory came back" << views.state();
  EXPECT_EQ(card.content(), "list");
}

namespace {

// The application's session to the store, counting the fetches it has under way: a hung
// store must not gather them, and each must be answered.
class CountingSession final : public EdsSession {
 public:
  explicit CountingSession(std::shared_ptr<EdsSession> store) : store_(std::move(store)) {
    store_->onEventsChanged = [this] {
      if (onEventsChanged) onEventsChanged();
    };
    store_->onTasksChanged = [this] {
      if (onTasksChanged) onTasksChanged();
    };
  }
  ~CountingSession() override {
    store_->onEventsChanged = nullptr;
    store_->onTasksChanged = nullptr;
  }

  void fetchEvents(const QDateTime& from, const QDateTime& to,
                   std::function<void(std::optional<QList<Event>>)> done) override {
    mostEvents = std::max(mostEvents, ++eventsUnderWay);
    store_->fetchEvents(from, to, [this, done](std::optional<QList<Event>> events) {
      --eventsUnderWay;
      ++eventAnswers;
      done(std::move(events));
    });
  }
  void fetchTasks(const QString& listId, std::function<void(std::optional<Tasks>)> done) override {
    mostTasks = std::max(mostTasks, ++tasksUnderWay);
    store_->fetchTasks(listId, [this, done](std::optional<Tasks> tasks) {
      --tasksUnderWay;
      ++taskAnswers;
      done(std::move(tasks));
    });
  }
  void addTask(const QString& listId, const QString& title,
               std::function<void(std::optional<Task>, QString)> done) override {
    store_->addTask(listId, title, std::move(done));
  }
  void completeTask(const QString& listId, const QString& uid,
                    std::function<void(bool)> done) override {
    store_->completeTask(listId, uid, std::move(done));
  }

  int eventsUnderWay = 0, tasksUnderWay = 0;
  int mostEvents = 0, mostTasks = 0;
  int eventAnswers = 0, taskAnswers = 0;

 private:
  const std::shared_ptr<EdsSession> store_;
};

// The calendar card and the reminders widget on the store, with the application's own timers.
struct HungStoreViews {
  TempDir dir;
  Preferences prefs{QString::fromStdString(dir.file("prefs.conf"))};
  std::shared_ptr<CountingSession> session =
      std::make_shared<CountingSession>(makeLibecalSession());
  CalendarService calendar{CalendarService::Options{session, &prefs}};
  RemindersService reminders{RemindersService::Options{session, &prefs}};
  CalendarCardModel card{calendar, Clock::system(), Scheduler::main()};
  bool editing = false;
  RemindersWidgetModel widget{reminders, Clock::system(), Scheduler::main(), &editing};

  void start() {
    calendar.start();
    reminders.start();
  }
  bool showsAll() const {
    return card.content() == "list" && widget.authorized() && reminders.items().size() == 1;
  }
  // The card and the widget show either rows or that the store is not answering.
  bool showsRowsOrNotAnswering() const {
    const bool cardSettled = card.content() == "list" || card.content() == "access";
    const bool widgetSettled = widget.authorized() || widget.asksForAccess();
    return cardSettled && widgetSettled;
  }
  std::string state() const {
    return QStringLiteral(" (card %1, reminders %2 with %3; fetches at most %4 and %5 at once)")
        .arg(card.content())
        .arg(widget.asksForAccess() ? "asking" : widget.authorized() ? "allowed" : "waiting")
        .arg(reminders.items().size())
        .arg(session->mostEvents)
        .arg(session->mostTasks)
        .toStdString();
  }
};

// Well within the bus's 25 s time-out, which a single call to a hung store would wait.
constexpr int kAnswerBoundMs = 22000;

}  // namespace

struct HangCase {
  const char* name;
  EdsBench::Service service;
  bool fromTheStart;  // else once everything has shown
};

class HungStore : public ::testing::TestWithParam<HangCase> {};

// The store hangs (its process stopped, its bus name kept): the card and the widget say within
// a bounded time what they know or that the store is not answering, the reloads asked for
// meanwhile (the card and the widget shown again and again) do not gather behind the hung
// store, and once it goes on everything shows again.
TEST_P(HungStore, AnswersInBoundedTimeGathersNoFetchesAndComesBack) {
  const HangCase c = GetParam();
  const QDateTime now = QDateTime::currentDateTime();
  writeSeedFile(EdsBench::calendarFile(),
                calendar(event("review", "Review", now.addSecs(2 * 3600), 30)));
  writeSeedFile(EdsBench::tasksFile(), calendar(todo("t1", "Undated thing", 1)));
  EdsBench store;
  STORE_OR_SKIP(store);

  HungStoreViews views;
  if (c.fromTheStart) {
    ASSERT_TRUE(store.hang(c.service));
    views.start();
  } else {
    views.start();
    ASSERT_TRUE(waitUntil([&] { return views.showsAll(); }, 60000)) << views.state();
    ASSERT_TRUE(store.hang(c.service));
  }
  const int eventAnswers = views.session->eventAnswers;
  const int taskAnswers = views.session->taskAnswers;
  for (int i = 0; i < 10; ++i) {
    views.card.appear();
    views.widget.appear();
  }
  EXPECT_TRUE(waitUntil(
      [&] {
        return views.session->eventAnswers > eventAnswers &&
               views.session->taskAnswers > taskAnswers && views.showsRowsOrNotAnswering();
      },
      kAnswerBoundMs))
      << "no answer from the hung store in time" << views.state();
  if (c.fromTheStart) {
    EXPECT_EQ(views.card.content(), "access") << views.state();
    EXPECT_TRUE(views.widget.asksForAccess()) << views.state();
  }
  EXPECT_LE(views.session->mostEvents, 1) << views.state();
  EXPECT_LE(views.session->mostTasks, 1) << views.state();

  store.resume(c.service);
  views.card.appear();
  views.widget.appear();
  EXPECT_TRUE(waitUntil([&] { return views.showsAll(); }, 60000))
      << "the store went on" << views.state();
  EXPECT_LE(views.session->mostEvents, 1) << views.state();
  EXPECT_LE(views.session->mostTasks, 1) << views.state();
}

INSTANTIATE_TEST_SUITE_P(
    EdsStore, HungStore,
    ::testing::Values(HangCase{"FactoryFromTheStart", EdsBench::Service::calendarFactory, true},
                      HangCase{"RegistryFromTheStart", EdsBench::Service::registry, true},
                      HangCase{"FactoryOnceShown", EdsBench::Service::calendarFactory, false},
                      HangCase{"RegistryOnceShown", EdsBench::Service::registry, false}),
    [](const ::testing::TestParamInfo<HangCase>& info) { return std::string(info.param.name); });

// A reminder typed while the store hangs, which then dies before saving it: the widget says it
// was not saved, and the next entry starts with its text.
TEST(EdsStore, AReminderTypedWhileTheStoreHangsKeepsItsText) {
  writeSeedFile(EdsBench::tasksFile(), calendar(todo("t1", "Undated thing", 1)));
  writeSeedFile(EdsBench::calendarFile(),
                calendar(event("review", "Review", QDateTime::currentDateTime().addSecs(7200), 30)));
  EdsBench store;
  STORE_OR_SKIP(store);
  HungStoreViews views;
  views.start();
  ASSERT_TRUE(waitUntil([&] { return views.showsAll(); }, 60000)) << views.state();

  ASSERT_TRUE(store.hang(EdsBench::Service::calendarFactory));
  views.widget.start();
  EXPECT_TRUE(views.widget.submit(QStringLiteral("Buy milk")));
  store.killCalendarFactory();
  EXPECT_TRUE(waitUntil([&] { return !views.widget.unsavedNote().isEmpty(); }, 30000))
      << views.state();
  EXPECT_EQ(views.widget.unsavedNote(), "Not saved: Buy milk");
  EXPECT_EQ(views.widget.takeUnsaved(), "Buy milk");
  EXPECT_TRUE(views.widget.unsavedNote().isEmpty());

  ASSERT_TRUE(store.startCalendarFactory()) << store.error().toStdString();
  views.widget.appear();
  EXPECT_TRUE(waitUntil([&] { return views.showsAll(); }, 60000)) << views.state();
}
