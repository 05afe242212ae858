/*
 * Runs the reminders service, and the widget model on top of it, against a fake task store, with a
 * clock and scheduler moved by hand so that no test waits in real time. Each test fills the store,
 * starts the service and reads back its items; what the user does in the widget goes through the
 * model into the same service. Switches on the fake hold answers back, fail saves or make the
 * store unreachable. A held answer arrives when the test delivers it by index, which lets a test
 * place a change between a fetch and its answer.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Platform/EdsSession.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"
#include "Widgets/RemindersService.h"
#include "Widgets/RemindersWidgetModel.h"

namespace {

const QDateTime kNow(QDate(2026, 3, 4), QTime(15, 0));

// The uid doubles as the title, so a list of titles identifies the tasks. `createdMinutes` counts
// from kNow and decides the place in the list: 0 comes before 4.
EdsSession::Task task(const QString& uid, std::optional<QDateTime> due, int createdMinutes,
                      const QString& list = QStringLiteral("home")) {
  return EdsSession::Task{list, uid, uid, due, true, kNow.addSecs(createdMinutes * 60)};
}

// Member order matters: the scheduler is built on the clock and the preferences on a file in the
// directory. The service comes last and is destroyed first, while the preferences, clock and
// scheduler it was given as raw pointers still exist.
struct RemindersFixture {
  ManualClock clock{kNow};
  ManualScheduler scheduler{clock};
  std::shared_ptr<FakeEdsSession> eds = std::make_shared<FakeEdsSession>();
  TempDir dir;
  Preferences prefs{QString::fromStdString(dir.file("prefs.conf"))};
  std::unique_ptr<RemindersService> service;

  RemindersFixture() {
    // This order differs from the sorted one, so a test can tell sorting from passing the store's
    // order through.
    eds->tasks.lists = {{QStringLiteral("home"), QStringLiteral("List 10"), QColor("#ff0000")},
                        {QStringLiteral("work"), QStringLiteral("List 9"), QColor()},
                        {QStringLiteral("misc"), QStringLiteral("alpha"), QColor()}};
    service = std::make_unique<RemindersService>(
        RemindersService::Options{eds, &prefs, &clock, &scheduler});
  }
  QStringList titles() const {
    QStringList result;
    for (const auto& item : service->items()) result << item.title;
    return result;
  }
};

}  // namespace

TEST(RemindersService, ListsTheDueAndUndatedInCreationOrder) {
  RemindersFixture f;
  const QDateTime today(kNow.date(), QTime(0, 0));
  // With now at 15:00 on 4 March the cutoff is the end of that day: 23:59 is kept, 00:00 on 5
  // March is dropped. "yesterday" is due at 23:00 on 3 March and stays, as overdue.
  f.eds->tasks.tasks = {
      task("tomorrow", today.addDays(1), 1),
      task("late", today.addDays(1).addSecs(-60), 2),  // 23:59 today
      task("yesterday", today.addSecs(-3600), 3),
      task("undated", std::nullopt, 0),
      task("b", std::nullopt, 4),
      task("B", std::nullopt, 4),
      EdsSession::Task{"work", "nocreated", "nocreated", std::nullopt, true, std::nullopt},
  };
  f.service->start();
  ASSERT_TRUE(f.service->authorized());
  // Creation time sorts ascending, a missing one first. "b" and "B" share minute 4, and the tie
  // puts "B" ahead.
  EXPECT_EQ(f.titles(), (QStringList{"nocreated", "undated", "late", "yesterday", "B", "b"}));
  const auto& items = f.service->items();
  EXPECT_FALSE(items[2].isOverdue);
  EXPECT_TRUE(items[3].isOverdue);
  EXPECT_EQ(items[2].color, QColor("#ff0000"));
  EXPECT_EQ(items[0].id, "work/nocreated");

  ASSERT_EQ(f.service->lists().size(), 3);
  // Titles sort without regard to case and by the value of their numbers; plain character order
  // would give "List 10", "List 9", "alpha".
  EXPECT_EQ(f.service->lists()[0].title, "alpha");
  EXPECT_EQ(f.service->lists()[1].title, "List 9");
  EXPECT_EQ(f.service->lists()[2].title, "List 10");

  f.prefs.setRemindersListID(QStringLiteral("work"));
  f.service->reload();
  EXPECT_EQ(f.titles(), QStringList{"nocreated"});
  // A remembered list that the store does not have must not empty the widget: the filter falls
  // away and all six items return.
  f.prefs.setRemindersListID(QStringLiteral("deleted"));
  f.service->reload();
  EXPECT_EQ(f.service->items().size(), 6);
}

TEST(RemindersService, AddAndCompleteSurviveAnOlderAnswer) {
  RemindersFixture f;
  f.eds->tasks.tasks = {task("one", std::nullopt, 1)};
  f.service->start();
  ASSERT_EQ(f.titles(), QStringList{"one"});

  // A reload is under way when the reminder is completed: its answer still lists it.
  f.eds->holdAnswers = true;
  // This is the second fetch, after the one made by start. Its answer is held, so the completed
  // item has to vanish without waiting for it.
  f.service->reload();
  f.service->complete(f.service->items()[0]);
  EXPECT_TRUE(f.service->items().isEmpty());
  f.eds->deliver({0, 1});
  EXPECT_TRUE(f.service->items().isEmpty()) << "a completed reminder does not come back";
  EXPECT_EQ(f.eds->completed, (QList<std::pair<QString, QString>>{{"home", "one"}}));
  // Three fetches: start, the reload, and one more because the reload's answer predates the
  // completion.
  ASSERT_EQ(f.eds->taskFetches, 3) << "the answer read before the change is followed by a fetch";
  f.eds->deliver({0});
  EXPECT_TRUE(f.service->items().isEmpty());

  f.eds->holdAnswers = false;
  f.service->add(QStringLiteral("  \n "));
  EXPECT_TRUE(f.eds->added.isEmpty());
  // The chosen list both receives new reminders and filters the items, so "milk" goes to "work"
  // and is the one title shown.
  f.prefs.setRemindersListID(QStringLiteral("work"));
  f.service->add(QStringLiteral("  milk "));
  ASSERT_EQ(f.eds->added.size(), 1);
  EXPECT_EQ(f.eds->added[0], (std::pair<QString, QString>{"work", "milk"}));
  EXPECT_EQ(f.titles(), QStringList{"milk"});
}

TEST(RemindersService, FailedCompletionComesBackAndNoStoreMeansNoAccess) {
  RemindersFixture f;
  f.eds->tasks.tasks = {task("one", std::nullopt, 1)};
  f.service->start();
  f.eds->saveFails = true;
  f.service->complete(f.service->items()[0]);
  EXPECT_EQ(f.titles(), QStringList{"one"});

  f.eds->reachable = false;
  // Made before the failing request so that it counts both changes: the error being set, then
  // cleared by the request that succeeds.
  QSignalSpy error(f.service.get(), &RemindersPort::lastRequestErrorChanged);
  f.service->requestAccess();
  EXPECT_FALSE(f.service->authorized());
  EXPECT_TRUE(f.service->items().isEmpty());
  EXPECT_EQ(f.service->lastRequestError(), "The calendar service is not answering")
      << "there is nothing to grant";
  f.eds->reachable = true;
  f.service->requestAccess();
  EXPECT_FALSE(f.service->lastRequestError());
  EXPECT_EQ(error.count(), 2);
}

TEST(RemindersWidget, EntryKeepsTheEditingFlagAndDueLabels) {
  RemindersFixture f;
  f.eds->tasks.tasks = {task("one", std::nullopt, 1)};
  f.service->start();
  bool editing = false;
  // The model reports editing through this pointer, so the flag is declared first and outlives it.
  RemindersWidgetModel model(*f.service, f.clock, f.scheduler, &editing);
  model.start();
  EXPECT_TRUE(model.adding());
  model.setFieldFocused(true);
  EXPECT_TRUE(editing);
  // The result tells whether there was text to take. Accepted text keeps the entry open for the
  // next reminder; blank text closes it and clears the flag.
  EXPECT_TRUE(model.submit(QStringLiteral("tea")));
  EXPECT_TRUE(model.adding());
  EXPECT_FALSE(model.submit(QStringLiteral("   ")));
  EXPECT_FALSE(model.adding());
  EXPECT_FALSE(editing);
  model.start();
  model.setFieldFocused(true);
  model.setFieldFocused(false);
  EXPECT_FALSE(editing);
  EXPECT_FALSE(model.adding());

  // Checking marks the row at once but completes the reminder later: "one" and "tea" both stay
  // until the scheduler has moved on by 450.
  model.check(0);
  EXPECT_TRUE(model.data(model.index(0), RemindersWidgetModel::CheckedRole).toBool());
  EXPECT_EQ(f.service->items().size(), 2);
  f.scheduler.advance(450);
  EXPECT_EQ(f.service->items().size(), 1);

  RemindersPort::Item item;
  // A due time of exactly 00:00 counts as a day without a time, so the label shows none.
  item.due = QDateTime(kNow.date(), QTime(0, 0));
  EXPECT_EQ(RemindersWidgetModel::dueLabel(item), "Today");
  item.due = QDateTime(kNow.date(), QTime(14, 30));
  // A default-constructed QLocale copies the current default, kept to be restored after the loop.
  // The default is process-wide, so a changed one would reach later tests.
  const QLocale previous;
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(RemindersWidgetModel::dueLabel(item), "Today, 14:30") << "no seconds";
  // Overdue: the abbreviated month and the day as the user's locale writes them.
  item.isOverdue = true;
  item.due = QDateTime(QDate(2026, 12, 16), QTime(0, 0));
  const std::pair<QLocale::Language, QLocale::Territory> locales[] = {
      {QLocale::English, QLocale::UnitedStates},
      {QLocale::English, QLocale::UnitedKingdom},
      {QLocale::German, QLocale::Germany},
      {QLocale::Japanese, QLocale::Japan}};
  // Paired by index with `locales`: a locale added there needs its label at the same place here.
  const QStringList expected = {"Overdue · Dec 16", "Overdue · 16 Dec", "Overdue · 16. Dez.",
                                "Overdue · 12月16日"};
  for (size_t i = 0; i < std::size(locales); ++i) {
    QLocale::setDefault(QLocale(locales[i].first, locales[i].second));
    EXPECT_EQ(RemindersWidgetModel::dueLabel(item), expected[qsizetype(i)]);
  }
  QLocale::setDefault(previous);
  // isOverdue is still true here; without a due date the label is empty all the same.
  item.due.reset();
  EXPECT_EQ(RemindersWidgetModel::dueLabel(item), "");
}

// A store that does not answer in time: the widget asks for it once it has waited, with what it
// knows kept; the reloads asked for meanwhile make one fetch; a reminder the store did not save
// keeps its text for the next entry.
TEST(RemindersService, SlowStoreIsAnsweredInBoundedTimeAndKeepsUnsavedText) {
  RemindersFixture f;
  f.eds->tasks.tasks = {task("one", std::nullopt, 1)};
  bool editing = false;
  RemindersWidgetModel widget(*f.service, f.clock, f.scheduler, &editing);
  f.eds->holdAnswers = true;
  f.service->start();
  f.service->requestAccess();
  for (int i = 0; i < 5; ++i) widget.appear();
  EXPECT_EQ(f.eds->taskFetches, 1);
  EXPECT_FALSE(widget.asksForAccess());
  f.scheduler.advance(12000);
  EXPECT_TRUE(widget.asksForAccess()) << "the store did not answer in time";
  // A late answer still counts, and the requests merged during the wait now cause the second
  // fetch. That one is held too, and its own wait of 12000 ends in the error.
  f.eds->deliver({0});
  ASSERT_EQ(f.eds->taskFetches, 2);
  f.scheduler.advance(12000);
  EXPECT_EQ(f.service->lastRequestError(), "The calendar service is not answering");
  f.eds->deliver({0});
  EXPECT_FALSE(f.service->lastRequestError());
  EXPECT_EQ(f.titles(), QStringList{"one"});

  f.service->reload();
  f.scheduler.advance(12000);
  EXPECT_EQ(f.titles(), QStringList{"one"}) << "what was read stays while the store is silent";
  f.eds->deliver({0});

  f.eds->holdAnswers = false;
  f.eds->saveFails = true;
  widget.start();
  // True although the save fails: the result says that text was entered, not that it was stored.
  // Failed texts queue in order, and takeUnsaved removes and returns the oldest.
  EXPECT_TRUE(widget.submit(QStringLiteral("milk")));
  EXPECT_TRUE(widget.submit(QStringLiteral("tea")));
  EXPECT_EQ(widget.unsavedNote(), "Not saved: milk, tea");
  EXPECT_EQ(widget.takeUnsaved(), "milk");
  EXPECT_EQ(widget.unsavedNote(), "Not saved: tea");
  EXPECT_EQ(f.titles(), QStringList{"one"});
}
