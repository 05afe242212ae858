#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>

#include "Calendar/CalendarCardModel.h"
#include "Calendar/CalendarService.h"
#include "Calendar/MeetingLinks.h"
#include "Platform/EdsSession.h"
#include "Platform/UrlOpener.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"

namespace {

const QDateTime kNoon(QDate(2026, 3, 4), QTime(12, 0));

EdsSession::Event event(const QString& uid, int startMinutes, int lengthMinutes,
                        std::optional<QString> url = std::nullopt) {
  EdsSession::Event e;
  e.calendarId = QStringLiteral("work");
  e.uid = uid;
  e.title = uid;
  e.start = kNoon.addSecs(startMinutes * 60);
  e.end = e.start.addSecs(lengthMinutes * 60);
  e.url = std::move(url);
  return e;
}

struct Fixture {
  ManualClock clock{kNoon};
  ManualScheduler scheduler{clock};
  std::shared_ptr<FakeEdsSession> eds = std::make_shared<FakeEdsSession>();
  TempDir dir;
  Preferences prefs{QString::fromStdString(dir.file("prefs.conf"))};
  QList<QString> notices;
  std::unique_ptr<CalendarService> service;

  Fixture() {
    CalendarService::Options options;
    options.session = eds;
    options.prefs = &prefs;
    options.clock = &clock;
    options.scheduler = &scheduler;
    service = std::make_unique<CalendarService>(std::move(options));
    service->onEventSoon = [this](const CalendarPort::Item& item) { notices << item.title; };
  }
};

// The desktop's calendar application, of the test's own: a desktop entry that is the default
// for calendar files, whose command (quoted as desktop entries quote) writes a line to a
// marker file. The machine's own applications are out of sight.
struct CalendarApplication {
  TempDir dir;
  ScopedEnv dataHome{"XDG_DATA_HOME", dir.file("data")};
  ScopedEnv dataDirs{"XDG_DATA_DIRS", dir.file("none")};
  ScopedEnv configHome{"XDG_CONFIG_HOME", dir.file("config")};
  ScopedEnv configDirs{"XDG_CONFIG_DIRS", dir.file("none")};
  const std::string marker = dir.file("launched");

  CalendarApplication() {
    dir.write("data/applications/test-calendar.desktop",
              "[Desktop Entry]\nType=Application\nName=Calendar\n"
              "Exec=sh -c \"echo launched >> '" +
                  marker + "'\" %U\nMimeType=text/calendar;\n");
    dir.write("config/mimeapps.list",
              "[Default Applications]\ntext/calendar=test-calendar.desktop\n");
  }
  int launches() const {
    const std::string lines = readFile(marker);
    return int(std::count(lines.begin(), lines.end(), '\n'));
  }
};

}  // namespace

TEST(CalendarService, ListsSortedUncancelledUnendedAndAtMostTwelve) {
  Fixture f;
  for (int i = 20; i > 0; --i) f.eds->events << event(QStringLiteral("e%1").arg(i), i * 10, 5);
  f.eds->events << event(QStringLiteral("ended"), -30, 10);
  EdsSession::Event cancelled = event(QStringLiteral("cancelled"), 5, 30);
  cancelled.isCancelled = true;
  f.eds->events << cancelled;
  f.eds->events << event(QStringLiteral("running"), -50, 60);
  EdsSession::Event untitled = event(QString(), 1, 30);
  untitled.uid = QStringLiteral("u");
  f.eds->events << untitled;
  f.service->start();

  ASSERT_TRUE(f.service->authorized());
  const auto& items = f.service->upcoming();
  ASSERT_EQ(items.size(), 12);
  EXPECT_EQ(items[0].title, "running");
  EXPECT_EQ(items[1].title, "Untitled");
  EXPECT_EQ(items[2].title, "e1");
  EXPECT_EQ(items[11].title, "e10");
  EXPECT_EQ(items[2].id, CalendarService::itemId("work", "e1", kNoon.addSecs(600)));
  EXPECT_TRUE(items[2].id.endsWith(".0"));

  // The same list again does not notify.
  QSignalSpy upcoming(f.service.get(), &CalendarPort::upcomingChanged);
  f.service->reload();
  EXPECT_EQ(upcoming.count(), 0);
}

TEST(CalendarService, SameEventInTwoCalendarsIsTwoItems) {
  Fixture f;
  EdsSession::Event a = event(QStringLiteral("invite"), 30, 30);
  EdsSession::Event b = a;
  b.calendarId = QStringLiteral("home");
  f.eds->events << a << b;
  f.service->start();
  ASSERT_EQ(f.service->upcoming().size(), 2);
  EXPECT_NE(f.service->upcoming()[0].id, f.service->upcoming()[1].id);
}

TEST(CalendarService, LiveEventWindowAndHandled) {
  Fixture f;
  const QString zoom = QStringLiteral("https://zoom.us/j/1");
  f.eds->events << event(QStringLiteral("long"), 10, 181, zoom)   // over 3 h: never live
                << event(QStringLiteral("exact"), 10, 180, zoom)  // exactly 3 h
                << event(QStringLiteral("later"), 10, 30);        // same start, listed after
  FakeUrlOpener opener;
  UrlOpener::setShared(&opener);
  f.service->start();
  EXPECT_FALSE(f.service->liveEvent());

  f.clock.set(kNoon.addSecs(5 * 60));  // 300 s before "exact"
  f.service->tick();
  ASSERT_TRUE(f.service->liveEvent());
  EXPECT_EQ(f.service->liveEvent()->title, "exact");

  f.service->open(*f.service->liveEvent());  // handled: the next one takes its place
  ASSERT_TRUE(f.service->liveEvent());
  EXPECT_EQ(f.service->liveEvent()->title, "later");
  UrlOpener::setShared(nullptr);
  EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(zoom)});

  f.clock.set(kNoon.addSecs(20 * 60 - 1));
  f.service->tick();
  EXPECT_TRUE(f.service->liveEvent());
  f.clock.set(kNoon.addSecs(20 * 60));  // start + 600 s of "later": no longer live
  f.service->tick();
  EXPECT_FALSE(f.service->liveEvent());
}

TEST(CalendarService, NoticeOncePerOccurrenceAndNeverForAllDay) {
  Fixture f;
  f.eds->events << event(QStringLiteral("soon"), 5, 30) << event(QStringLiteral("far"), 6, 30);
  EdsSession::Event allDay = event(QStringLiteral("day"), 1, 60 * 24);
  allDay.isAllDay = true;
  f.eds->events << allDay;
  f.service->start();
  EXPECT_EQ(f.notices, QList<QString>{"soon"});
  f.scheduler.advance(45'000);
  EXPECT_EQ(f.notices, QList<QString>{"soon"});
  f.scheduler.advance(15'000);  // 300 s before "far"
  EXPECT_EQ(f.notices, (QList<QString>{"soon", "far"}));
  f.scheduler.advance(60'000);  // ticks and a reload: nothing again
  EXPECT_EQ(f.notices.size(), 2);

  // Moved to a new start: a new occurrence, a new notice.
  f.eds->events[0].start = f.clock.now().addSecs(200);
  f.service->reload();
  EXPECT_EQ(f.notices.size(), 3);
}

// While a fetch is under way (a slow or hung store), the reloads asked for meanwhile make one
// fetch once it is answered, with what the store holds then; an answer that does not come in
// time shows the store as not answering, or keeps the events already listed.
TEST(CalendarService, OneFetchAtATimeAndAnAnswerInBoundedTime) {
  Fixture f;
  f.eds->holdAnswers = true;
  f.eds->events << event(QStringLiteral("old"), 30, 30);
  CalendarCardModel card(*f.service, f.clock, f.scheduler);
  f.service->start();
  EXPECT_EQ(card.content(), "waiting");
  f.scheduler.advance(12000);
  EXPECT_EQ(card.content(), "access") << "the store did not answer in time";
  EXPECT_TRUE(f.service->answered());

  f.eds->events = {event(QStringLiteral("new"), 40, 30)};
  for (int i = 0; i < 5; ++i) f.service->reload();
  card.appear();
  EXPECT_EQ(f.eds->eventFetches, 1) << "the reloads wait for the fetch under way";
  f.eds->deliver({0});  // the first answer, read before the events changed
  EXPECT_EQ(card.content(), "list");
  ASSERT_EQ(f.eds->eventFetches, 2) << "one fetch for all the reloads asked for meanwhile";
  f.eds->deliver({0});
  ASSERT_EQ(f.service->upcoming().size(), 1);
  EXPECT_EQ(f.service->upcoming()[0].title, "new");

  // A hung store once events are known: they stay listed.
  f.service->reload();
  f.scheduler.advance(60000);
  EXPECT_EQ(card.content(), "list");
  EXPECT_EQ(f.eds->eventFetches, 3) << "the 60 s timer waits for the fetch under way too";
  f.eds->deliver({0});
  EXPECT_EQ(f.eds->eventFetches, 4);
  f.eds->deliver({0});

  f.eds->holdAnswers = false;
  f.eds->reachable = false;
  f.service->requestAccess();
  EXPECT_FALSE(f.service->authorized());
  EXPECT_TRUE(f.service->upcoming().isEmpty());

  f.eds->reachable = true;
  f.prefs.setCalendarEnabled(false);
  f.service->reload();
  EXPECT_TRUE(f.service->upcoming().isEmpty());
}

TEST(CalendarService, StoreChangeReloadsAtOnce) {
  Fixture f;
  f.service->start();
  EXPECT_TRUE(f.service->upcoming().isEmpty());
  f.eds->events << event(QStringLiteral("added"), 3, 30);
  f.eds->onEventsChanged();
  ASSERT_EQ(f.service->upcoming().size(), 1);
  EXPECT_EQ(f.notices, QList<QString>{"added"});
}

TEST(CalendarService, JoinAndOpenOnlyHandWebLinksOn) {
  Fixture f;
  CalendarApplication calendarApplication;
  FakeUrlOpener opener;
  UrlOpener::setShared(&opener);
  f.eds->events << event(QStringLiteral("web"), 5, 30, QStringLiteral("https://meet.google.com/x"))
                << event(QStringLiteral("odd"), 6, 30, QStringLiteral("facetime://someone"))
                << event(QStringLiteral("later"), 30, 30, QStringLiteral("https://zoom.us/j/2"));
  f.service->start();
  const auto items = f.service->upcoming();
  f.service->join(items[0]);
  f.service->join(items[1]);  // not a web link: not opened
  f.service->open(items[2]);  // 30 min ahead: the calendar application
  UrlOpener::setShared(nullptr);
  ASSERT_EQ(opener.opened.size(), 1);
  EXPECT_EQ(opener.opened[0], QUrl("https://meet.google.com/x"));
  EXPECT_TRUE(waitUntil([&] { return calendarApplication.launches() == 1; }))
      << "the calendar application started";

  // "Open in Calendar" of a row's menu, inside the join window too.
  CalendarCardModel card(*f.service, f.clock, f.scheduler);
  card.showInCalendar(0);
  EXPECT_TRUE(waitUntil([&] { return calendarApplication.launches() == 2; }));
}

TEST(MeetingLinks, ChoosesTheMeetingLink) {
  using MeetingLinks::meetingURL;
  const QString zoom = QStringLiteral("https://zoom.us/j/123");
  EXPECT_EQ(meetingURL(zoom, std::nullopt, QStringLiteral("https://teams.microsoft.com/l/x")),
            QUrl(zoom));
  EXPECT_EQ(meetingURL(QStringLiteral("https://example.com"), std::nullopt,
                       QStringLiteral("Join: ") + zoom + QStringLiteral(".")),
            QUrl(zoom));
  EXPECT_EQ(meetingURL(std::nullopt, QStringLiteral("https://meet.google.com/abc"),
                       QStringLiteral("https://teams.microsoft.com/l/x")),
            QUrl("https://meet.google.com/abc"));
  EXPECT_EQ(meetingURL(std::nullopt, std::nullopt,
                       QStringLiteral("see https://example.com then https://acme.webex.com/m")),
            QUrl("https://acme.webex.com/m"));
  EXPECT_EQ(meetingURL(std::nullopt, std::nullopt,
                       QStringLiteral("https://example.com/?next=whereby.com")),
            QUrl("https://example.com/?next=whereby.com"));
  EXPECT_FALSE(
      meetingURL(std::nullopt, std::nullopt, QStringLiteral("https://example.com/ZOOM.US")));
  EXPECT_FALSE(meetingURL(std::nullopt, QStringLiteral("Room 4"), std::nullopt));
}

// A meeting service's host written without a scheme is a link, as an invitation's location
// often has it; other bare words and hosts are not, nor a service's name inside a longer host,
// a word or an e-mail address.
TEST(MeetingLinks, BareMeetingHostsAreLinks) {
  const struct {
    const char* location;
    const char* meeting;  // null: none
  } cases[] = {
      {"zoom.us/j/123456", "https://zoom.us/j/123456"},
      {"Room 4 / acme.zoom.us/j/42?pwd=x.", "https://acme.zoom.us/j/42?pwd=x"},
      {"meet.google.com/abc-defg-hij", "https://meet.google.com/abc-defg-hij"},
      {"Teams: teams.microsoft.com/l/meetup-join/x", "https://teams.microsoft.com/l/meetup-join/x"},
      {"(whereby.com/team)", "https://whereby.com/team"},
      {"example.com/x, then ACME.webex.com/meet/y", "https://acme.webex.com/meet/y"},
      {"around.co", "https://around.co"},
      {"ask bob@zoom.us", nullptr},
      {"myzoom.us/j/1", nullptr},
      {"zoom.us.example.com/j/1", nullptr},
      {"zoom.usual place", nullptr},
      {"zoom in on the plan", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    const auto found = MeetingLinks::meetingURL(std::nullopt, QString(c.location), std::nullopt);
    if (c.meeting) {
      EXPECT_EQ(found, QUrl(c.meeting));
    } else {
      EXPECT_FALSE(found) << found->toString().toStdString();
    }
  }
  EXPECT_EQ(MeetingLinks::links("see example.com, www.example.org and zoom.us/j/1"),
            (QList<QUrl>{QUrl("https://www.example.org"), QUrl("https://zoom.us/j/1")}));
}

TEST(MeetingLinks, JoinWindow) {
  CalendarPort::Item item;
  item.start = kNoon;
  item.end = kNoon.addSecs(1800);
  EXPECT_FALSE(MeetingLinks::isJoinable(item, kNoon));
  item.meetingURL = QUrl("https://zoom.us/j/1");
  EXPECT_FALSE(MeetingLinks::isJoinable(item, kNoon.addSecs(-601)));
  EXPECT_TRUE(MeetingLinks::isJoinable(item, kNoon.addSecs(-600)));
  EXPECT_TRUE(MeetingLinks::isJoinable(item, kNoon.addSecs(1799)));
  EXPECT_FALSE(MeetingLinks::isJoinable(item, kNoon.addSecs(1800)));
}

TEST(CalendarService, TicksOnlyWhileEventsAreUpcoming) {
  Fixture f;
  f.service->start();
  EXPECT_EQ(f.scheduler.pendingCount(), 1u);  // the reload alone

  // A meeting in 7 min: it becomes live 5 min before its start.
  f.eds->events << event(QStringLiteral("standup"), 7, 15);
  f.service->reload();
  EXPECT_EQ(f.scheduler.pendingCount(), 2u);
  EXPECT_FALSE(f.service->liveEvent());
  f.scheduler.advance(120'000);
  ASSERT_TRUE(f.service->liveEvent());
  EXPECT_EQ(f.service->liveEvent()->title, "standup");

  // A store that stops answering takes the meeting off the closed island with the list.
  f.eds->reachable = false;
  f.service->reload();
  EXPECT_FALSE(f.service->liveEvent());
  f.eds->reachable = true;
  f.service->reload();
  ASSERT_TRUE(f.service->liveEvent());

  f.eds->events.clear();
  f.service->reload();
  EXPECT_FALSE(f.service->liveEvent());
  EXPECT_EQ(f.scheduler.pendingCount(), 1u);
}
