// Screenshots of the Home widgets in their states and of paging with the arrows. The PNGs are
// written to the folder named by TAMBERLYN_KEEP_GRABS (the test's own folder otherwise).
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "Calendar/CalendarCardModel.h"
#include "Design/WidgetColors.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"
#include "Harness/ViewGrab.h"
#include "Platform/EdsSession.h"
#include "Preferences/Preferences.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "ViewsModule.h"
#include "Widgets/PullRequestService.h"
#include "Widgets/PullRequestsWidgetModel.h"
#include "Widgets/RemindersService.h"
#include "Widgets/RemindersWidgetModel.h"
#include "Widgets/WidgetPagerModel.h"

namespace {

// One view of the module, made with initial properties, on black (or `background`), at a
// fixed size.
class Shot {
 public:
  Shot(const QString& path, const QVariantMap& properties, QSize size = {260, 100},
       const QColor& background = Qt::black) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    engine_ = std::make_unique<QQmlEngine>();
    ViewsModule::addTo(*engine_);
    window_ = std::make_unique<QQuickWindow>();
    window_->setColor(background);
    QQmlComponent component(engine_.get(), QUrl(QStringLiteral("qrc:/Tamberlyn/") + path));
    QObject* object =
        component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    root_ = qobject_cast<QQuickItem*>(object);
    if (!root_) {
      errors_ = component.errorString();
      delete object;
      return;
    }
    root_->setParentItem(window_->contentItem());
    root_->setPosition({10, 10});
    root_->setSize(size);
    window_->resize(size.width() + 20, size.height() + 20);
    QCursor::setPos(QPoint(-1000, -1000));
    window_->show();
    // A grab of a window not yet exposed is checked by the test that reads it.
    (void)QTest::qWaitForWindowExposed(window_.get(), 10000);
  }
  ~Shot() {
    delete root_;
    window_.reset();
    engine_.reset();
  }
  QQuickItem* root() const { return root_; }
  QString errors() const { return errors_; }
  QQuickWindow* window() const { return window_.get(); }
  QImage grab(const QString& name) const {
    QImage image;
    for (int i = 0; i < 100; ++i) {
      QTest::qWait(30);
      QImage next = window_->grabWindow();
      if (!image.isNull() && next == image) break;
      image = next;
    }
    ImageCheck::keepGrab(image, name);
    return image;
  }

 private:
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* root_ = nullptr;
  QString errors_;
};

struct FakeCalendar : CalendarPort {
  bool authorized_ = true;
  QList<Item> items;
  int reloads = 0;
  QStringList opened;
  void start() override {}
  bool authorized() const override { return authorized_; }
  const QList<Item>& upcoming() const override { return items; }
  void reload() override { ++reloads; }
  void open(const Item& item) override { opened << item.id; }
};

struct FakeScreenPullRequests : PullRequestsPort {
  State state_ = State::loading;
  QList<PullRequest> mine_, review_;
  void start() override {}
  State state() const override { return state_; }
  const QList<PullRequest>& mine() const override { return mine_; }
  const QList<PullRequest>& reviewRequested() const override { return review_; }
};

PullRequest screenPullRequest(int number, PullRequest::Checks checks, PullRequest::Review review) {
  PullRequest p;
  p.number = number;
  p.title = QStringLiteral("Make the parser stricter about nodes %1").arg(number);
  p.url = QUrl(QStringLiteral("https://github.com/o/app/pull/%1").arg(number));
  p.repository = QStringLiteral("o/app");
  p.checks = checks;
  p.review = review;
  return p;
}

const QDateTime kScreenNow(QDate(2026, 3, 4), QTime(9, 52));

// The item with this objectName below `root`, looking through the item tree (Repeater
// delegates are not QObject children of the view).
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

TEST(WidgetScreens, CalendarCardStates) {
  ManualClock clock(kScreenNow);
  ManualScheduler scheduler(clock);
  FakeCalendar calendar;
  CalendarPort::Item standup;
  standup.id = "a";
  standup.title = QStringLiteral("Standup with the whole platform team and guests");
  standup.start = QDateTime(kScreenNow.date(), QTime(10, 0));
  standup.end = standup.start.addSecs(900);
  standup.color = QColor("#ff9500");
  standup.meetingURL = QUrl("https://zoom.us/j/1");
  CalendarPort::Item lunch = standup;
  lunch.id = "b";
  lunch.title = QStringLiteral("Lunch");
  lunch.start = QDateTime(kScreenNow.date(), QTime(12, 30));
  lunch.end = lunch.start.addSecs(3600);
  lunch.meetingURL.reset();
  lunch.color = WidgetColors::systemBlue();
  CalendarPort::Item tomorrow = lunch;
  tomorrow.id = "c";
  tomorrow.title = QStringLiteral("Planning");
  tomorrow.start = QDateTime(kScreenNow.date().addDays(1), QTime(9, 0));
  tomorrow.color = QColor("#ff00ff");
  calendar.items = {standup, lunch, tomorrow};
  CalendarCardModel model(calendar, clock, scheduler);

  Shot list("Calendar/Views/CalendarCard.qml", {{"model", QVariant::fromValue(&model)}});
  ASSERT_TRUE(list.root()) << list.errors().toStdString();
  const QImage image = list.grab("calendar-card-list");
  EXPECT_GT(ImageCheck::countOf(image, QColor::fromRgbF(1.0f, 0.27f, 0.23f), 30), 10)
      << "the weekday in calendar red";
  EXPECT_GT(ImageCheck::countOf(image, QColor("#ff9500"), 10), 40) << "the colour bar";
  EXPECT_GE(calendar.reloads, 1) << "the card reloads when it comes on screen";

  // A click on the second row opens that event (rows are 24 high, 2 apart, under the header).
  const QRect lunchBar = ImageCheck::boundsOf(image, WidgetColors::systemBlue(), 10);
  ASSERT_FALSE(lunchBar.isNull());
  // The third row shows whole, inside the card, whose bottom is the island's edge.
  const QRect thirdBar = ImageCheck::boundsOf(image, QColor("#ff00ff"), 10);
  EXPECT_EQ(thirdBar.height(), lunchBar.height()) << "the third row";
  EXPECT_LT(thirdBar.bottom(), list.root()->mapToScene({0, 100}).y());
  QTest::mouseClick(list.window(), Qt::LeftButton, {}, QPoint(lunchBar.x() + 40, lunchBar.center().y()));
  EXPECT_EQ(calendar.opened, QStringList{"b"});

  // A row's menu is made at its first right-click, not with the row: "Open in Calendar" and,
  // for a meeting, "Join Call".
  const auto menus = [&] {
    QList<QObject*> made;
    QList<QQuickItem*> items{list.root()};
    while (!items.isEmpty()) {
      QQuickItem* item = items.takeFirst();
      items << item->childItems();
      if (auto* menu = QQmlProperty::read(item, "menu").value<QObject*>()) made << menu;
    }
    return made;
  };
  EXPECT_TRUE(menus().isEmpty());
  const QRect standupBar = ImageCheck::boundsOf(image, QColor("#ff9500"), 10);
  QTest::mouseClick(list.window(), Qt::RightButton, {}, {standupBar.x() + 40, standupBar.center().y()});
  ASSERT_EQ(menus().size(), 1);
  QObject* menu = menus().first();
  EXPECT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }, 30'000));
  QStringList shownItems;
  for (int i = 0; i < menu->property("count").toInt(); ++i) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
    if (item && item->property("visible").toBool()) shownItems << item->property("text").toString();
  }
  EXPECT_EQ(shownItems, QStringList({"Open in Calendar", "Join Call"}));
  QMetaObject::invokeMethod(menu, "close");

  calendar.items.clear();
  Q_EMIT calendar.upcomingChanged();
  list.grab("calendar-card-empty");
  calendar.authorized_ = false;
  Q_EMIT calendar.authorizedChanged();
  EXPECT_EQ(model.content(), "access");
  const QImage access = list.grab("calendar-card-access");
  EXPECT_FALSE(ImageCheck::similar(image, access));
}

TEST(WidgetScreens, PullRequestsStates) {
  FakeScreenPullRequests service;
  PullRequestsWidgetModel model(service);
  Shot shot("Widgets/Views/PullRequestsWidget.qml", {{"model", QVariant::fromValue(&model)}});
  ASSERT_TRUE(shot.root()) << shot.errors().toStdString();
  shot.grab("pull-requests-loading");

  service.state_ = PullRequestsPort::State::ghMissing;
  Q_EMIT service.stateChanged();
  shot.grab("pull-requests-missing");

  service.state_ = PullRequestsPort::State::ready;
  service.review_ = {
      screenPullRequest(12, PullRequest::Checks::failing, PullRequest::Review::required)};
  service.mine_ = {
      screenPullRequest(7, PullRequest::Checks::passing, PullRequest::Review::approved),
      screenPullRequest(8, PullRequest::Checks::pending, PullRequest::Review::changesRequested),
      screenPullRequest(9, PullRequest::Checks::none, PullRequest::Review::none),
      screenPullRequest(10, PullRequest::Checks::passing, PullRequest::Review::none)};
  Q_EMIT service.stateChanged();
  const QImage list = shot.grab("pull-requests-list");
  EXPECT_GT(ImageCheck::countOf(list, WidgetColors::systemRed(), 30), 10) << "failing checks";
  EXPECT_GT(ImageCheck::countOf(list, WidgetColors::systemGreen(), 30), 10) << "passing checks";
}

// The setup hint follows the service by itself, though both hints are one kind of content:
// `gh` on PATH but not executable, then working but signed out, then not executable again.
TEST(WidgetScreens, TheSetupHintFollowsTheToolOnPath) {
  TempDir dir;
  const ScopedEnv path("PATH", dir.path());
  const std::string gh = dir.write("gh",
                                   "#!/bin/sh\necho 'To get started with GitHub CLI, "
                                   "please run:  gh auth login' >&2\nexit 4\n");
  struct Step {
    std::filesystem::perms mode;
    const char* message;
    const char* command;
  };
  const Step steps[] = {
      {std::filesystem::perms(0644),
       "Install the GitHub CLI to see your PRs:", "sudo apt install gh"},
      {std::filesystem::perms(0755), "Sign in to GitHub in a terminal:", "gh auth login"},
      {std::filesystem::perms(0644),
       "Install the GitHub CLI to see your PRs:", "sudo apt install gh"},
  };
  std::filesystem::permissions(gh, steps[0].mode);
  ManualClock clock;
  ManualScheduler scheduler(clock);
  PullRequestService service(PullRequestService::Options{.clock = &clock, .scheduler = &scheduler});
  // A refresh asked for while a fetch runs is skipped, so a step may start only once the fetch
  // before it has ended. The first fetch starts before the widget exists: the widget's own refresh as it
  // comes into view then falls within the minute of the clock that stands still, and is
  // skipped. Every step changes what the hint says, so its new text means its fetch has ended.
  service.refresh(true);
  PullRequestsWidgetModel model(service);
  Shot shot("Widgets/Views/PullRequestsWidget.qml", {{"model", QVariant::fromValue(&model)}});
  ASSERT_TRUE(shot.root()) << shot.errors().toStdString();
  QQuickItem* message = findItem(shot.root(), QStringLiteral("setupHintMessage"));
  QQuickItem* command = findItem(shot.root(), QStringLiteral("setupHintCommand"));
  ASSERT_TRUE(message && command);

  for (const Step& step : steps) {
    SCOPED_TRACE(step.message);
    if (&step != &steps[0]) {  // the first fetch was started above
      std::filesystem::permissions(gh, step.mode);
      service.refresh(true);
    }
    // The service runs `gh` on a worker, which a busy machine may leave waiting for seconds.
    ASSERT_TRUE(waitUntil(
        [&] { return message->property("text").toString() == step.message; }, 60000))
        << message->property("text").toString().toStdString();
    EXPECT_EQ(command->property("text").toString(), step.command);
    EXPECT_TRUE(message->isVisible());
  }
}

// The brightest grey level in `area` of `image`, and the darkest.
std::pair<int, int> brightnessRange(const QImage& image, const QRect& area) {
  int brightest = 0;
  int darkest = 255;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const int level = qGray(image.pixel(x, y));
      brightest = std::max(brightest, level);
      darkest = std::min(darkest, level);
    }
  }
  return {brightest, darkest};
}

TEST(WidgetScreens, AListWithMoreBelowFadesItsLastRowsOverTheGlass) {
  // Eight pull requests in a 100-point widget over the glass style's grey: more lie below.
  FakeScreenPullRequests service;
  service.state_ = PullRequestsPort::State::ready;
  for (int number = 1; number <= 8; ++number)
    service.mine_.append(
        screenPullRequest(number, PullRequest::Checks::none, PullRequest::Review::none));
  PullRequestsWidgetModel model(service);
  const QColor glass(33, 33, 33);
  Shot shot("Widgets/Views/PullRequestsWidget.qml", {{"model", QVariant::fromValue(&model)}},
            {260, 100}, glass);
  ASSERT_TRUE(shot.root()) << shot.errors().toStdString();
  const QImage image = shot.grab("pull-requests-fade-on-glass");

  QQuickItem* list = findItem(shot.root(), QStringLiteral("pullRequestList"));
  ASSERT_TRUE(list);
  const QRect shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height())).toRect();
  auto* content = list->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(content);
  // The first row is drawn in full; over the list's lowest 18 % each line is at most as bright
  // as the fade leaves it (a gradient, down to the glass at the edge).
  EXPECT_GT(brightnessRange(image, shown.adjusted(0, 0, 0, -shown.height() / 2)).first, 180)
      << "the first rows are drawn in full";
  const double fadeLength = shown.height() * 0.18;
  for (int y = shown.bottom() - int(fadeLength) + 2; y <= shown.bottom(); ++y) {
    const double depth = (y + 0.5 - (shown.bottom() + 1 - fadeLength)) / fadeLength;
    const int brightest = brightnessRange(image, QRect(shown.left(), y, shown.width(), 1)).first;
    EXPECT_LE(brightest, glass.red() + (1 - depth) * (255 - glass.red()) + 16) << y;
  }
  // Fading lets the glass through: nothing in the list is darker than the glass.
  EXPECT_GE(brightnessRange(image, shown).second, glass.red() - 4) << "no black band";
}

// The pager is made each time the Home tab shows and starts at the widget remembered then:
// a meeting that came up meanwhile has the island remember the calendar.
TEST(WidgetScreens, APagerMadeAgainStartsAtTheRememberedWidget) {
  ManualClock clock(kScreenNow);
  ManualScheduler scheduler(clock);
  TempDir dir;
  Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
  FakeCalendar calendar;
  FakeScreenPullRequests pulls;
  NullReminders reminders;
  bool editing = false;
  prefs.setHomeWidgetSelection(QStringLiteral("reminders"));
  WidgetPagerModel pager(
      prefs, clock,
      {new CalendarCardModel(calendar, clock, scheduler), new PullRequestsWidgetModel(pulls),
       new RemindersWidgetModel(reminders, clock, scheduler, &editing)});
  for (const QString remembered : {"reminders", "calendar"}) {
    prefs.setHomeWidgetSelection(remembered);
    Shot shot("Widgets/Views/WidgetPager.qml", {{"model", QVariant::fromValue(&pager)}},
              QSize(240, 100));
    ASSERT_TRUE(shot.root()) << shot.errors().toStdString();
    EXPECT_EQ(shot.root()->property("shownSelection").toString(), remembered);
  }
}

TEST(WidgetScreens, RemindersStatesAndPagingWithArrows) {
  ManualClock clock(kScreenNow);
  ManualScheduler scheduler(clock);
  auto eds = std::make_shared<FakeEdsSession>();
  eds->tasks.lists = {{"home", "Home", QColor("#ff00ff")}};
  const QDateTime today(kScreenNow.date(), QTime(0, 0));
  eds->tasks.tasks = {
      EdsSession::Task{"home", "1", "Renew the passport", today.addDays(-1), false, kScreenNow},
      EdsSession::Task{"home", "2", "Call the plumber", today.addSecs(15 * 3600), true,
                       kScreenNow.addSecs(1)},
      EdsSession::Task{"home", "3", "Water the plants", std::nullopt, true, kScreenNow.addSecs(2)}};
  TempDir dir;
  Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
  RemindersService reminders(RemindersService::Options{eds, &prefs, &clock, &scheduler});
  reminders.start();
  bool editing = false;
  auto* remindersModel = new RemindersWidgetModel(reminders, clock, scheduler, &editing);
  FakeCalendar calendar;
  calendar.authorized_ = false;
  auto* calendarModel = new CalendarCardModel(calendar, clock, scheduler);
  FakeScreenPullRequests pulls;
  auto* pullsModel = new PullRequestsWidgetModel(pulls);
  prefs.setHomeWidgetSelection(QStringLiteral("reminders"));
  WidgetPagerModel pager(prefs, clock, {calendarModel, pullsModel, remindersModel});

  Shot shot("Widgets/Views/WidgetPager.qml", {{"model", QVariant::fromValue(&pager)}},
            QSize(240, 100));
  ASSERT_TRUE(shot.root()) << shot.errors().toStdString();
  const QImage list = shot.grab("pager-reminders");
  EXPECT_GT(ImageCheck::countOf(list, WidgetColors::remindersTint(), 30), 10) << "the header";
  EXPECT_GT(ImageCheck::countOf(list, WidgetColors::systemRed(0.9), 40), 5) << "overdue";

  // The next arrow wraps around to the calendar, which asks for access.
  auto* next = findItem(shot.root(), QStringLiteral("nextWidget"));
  ASSERT_TRUE(next);
  const QPointF centre = next->mapToScene({8, 8});
  QTest::mouseClick(shot.window(), Qt::LeftButton, {}, centre.toPoint());
  EXPECT_EQ(pager.selectionName(), "calendar");
  EXPECT_EQ(prefs.homeWidgetSelection(), "calendar");
  const QImage calendarPage = shot.grab("pager-calendar");
  EXPECT_GT(ImageCheck::countOf(calendarPage, QColor::fromRgbF(1.0f, 0.27f, 0.23f), 30), 10);

  auto* previous = findItem(shot.root(), QStringLiteral("previousWidget"));
  ASSERT_TRUE(previous);
  QTest::mouseClick(shot.window(), Qt::LeftButton, {}, previous->mapToScene({8, 8}).toPoint());
  EXPECT_EQ(pager.selectionName(), "reminders");
  shot.grab("pager-back-to-reminders");

  // With one reminder the new-reminder row shows below it; a click on it starts an entry.
  eds->tasks.tasks.resize(1);
  reminders.reload();
  const QImage one = shot.grab("pager-reminders-one");
  const QRect plus = ImageCheck::boundsOf(one.copy(0, 40, 60, 80), WidgetColors::remindersTint(), 60)
                         .translated(0, 40);
  ASSERT_GE(plus.width(), 8) << "the new-reminder row's plus";
  QTest::mousePress(shot.window(), Qt::LeftButton, {}, plus.center());
  QTest::qWait(80);
  QTest::mouseRelease(shot.window(), Qt::LeftButton, {}, plus.center());
  EXPECT_TRUE(waitUntil([&] { return remindersModel->adding(); }, 30'000));
  // Reminders typed one after another lengthen the list past the widget; the open field
  // stays in view.
  for (const char* title : {"Tea", "Milk", "Bread"}) remindersModel->submit(title);
  shot.grab("pager-reminders-added");
  auto* field = findItem(shot.root(), QStringLiteral("newReminderField"));
  auto* remindersList = findItem(shot.root(), QStringLiteral("reminderList"));
  ASSERT_TRUE(field && remindersList);
  const QRectF listShown =
      remindersList->mapRectToScene(QRectF(0, 0, remindersList->width(), remindersList->height()));
  const QRectF fieldAt = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
  EXPECT_TRUE(listShown.contains(fieldAt)) << fieldAt.y() << " in " << listShown.y() << "+"
                                           << listShown.height();

  // A reminder the store did not save: the entry row says so in red, and the next entry
  // starts with its text.
  eds->saveFails = true;
  remindersModel->submit("Buy oat milk");
  remindersModel->endEntry();
  const QImage unsaved = shot.grab("pager-reminders-not-saved");
  auto* note = findItem(shot.root(), QStringLiteral("newReminderPlaceholder"));
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->property("text").toString(), "Not saved: Buy oat milk");
  const QRectF noteAt = note->mapRectToScene(QRectF(0, 0, note->width(), note->height()));
  EXPECT_GT(ImageCheck::countOf(unsaved.copy(noteAt.toAlignedRect()), WidgetColors::systemRed(0.9), 60),
            10);
  eds->saveFails = false;

  // Reminders without access.
  eds->reachable = false;
  reminders.reload();
  shot.grab("pager-reminders-access");
  EXPECT_FALSE(remindersModel->authorized());
}
