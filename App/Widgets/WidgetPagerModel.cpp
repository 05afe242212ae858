/*
 * Keeps one selected page in step with a preference list that can change at any moment. The list
 * is not cached: each operation takes a fresh copy from enabled() and looks selection_ up in it.
 * Scroll deltas gather in scroll(), which calls step(), and step() alone writes the selection back
 * to the preferences. selection_ and fromLeading_ share one change signal, so both are set before
 * it is emitted.
 */
#include "Widgets/WidgetPagerModel.h"

#include <algorithm>
#include <cmath>

#include "AppModel.h"
#include "Calendar/CalendarCardModel.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Widgets/PullRequestsWidgetModel.h"
#include "Widgets/RemindersWidgetModel.h"

WidgetPagerModel::WidgetPagerModel(Preferences& prefs, const Clock& clock, Pages pages,
                                   QObject* parent)
    : QObject(parent), prefs_(prefs), clock_(clock), pages_(pages) {
  // Null pages are skipped; the others become children and are deleted with the pager.
  for (QObject* page :
       {static_cast<QObject*>(pages_.calendar), static_cast<QObject*>(pages_.pullRequests),
        static_cast<QObject*>(pages_.reminders)})
    if (page) page->setParent(this);
  selection_ = firstPage();
  // A baseline set before connecting, so that followPreferences() can tell whether the first
  // change matters.
  hadNavigation_ = hasNavigation();
  connect(&prefs_, &Preferences::homeWidgetsChanged, this, &WidgetPagerModel::followPreferences);
}

HomeWidget WidgetPagerModel::firstPage() const {
  const std::vector<HomeWidget> widgets = enabled();
  const auto remembered = homeWidgetFromRaw(prefs_.homeWidgetSelection().toStdString());
  if (remembered && std::find(widgets.begin(), widgets.end(), *remembered) != widgets.end())
    return *remembered;
  return widgets.empty() ? HomeWidget::calendar : widgets.front();
}

void WidgetPagerModel::appear() {
  const HomeWidget first = firstPage();
  if (first == selection_) return;
  selection_ = first;
  fromLeading_ = false;
  Q_EMIT selectionChanged();
}

QString WidgetPagerModel::selectionName() const {
  return QString::fromLatin1(rawValue(selection_).data(), qsizetype(rawValue(selection_).size()));
}

std::vector<HomeWidget> WidgetPagerModel::enabled() const {
  std::vector<HomeWidget> result;
  for (HomeWidget widget : prefs_.homeWidgets())
    if (std::find(result.begin(), result.end(), widget) == result.end()) result.push_back(widget);
  return result;
}

void WidgetPagerModel::followPreferences() {
  const std::vector<HomeWidget> widgets = enabled();
  // With an empty list the old selection stays, as there is no front() to take.
  if (!widgets.empty() && std::find(widgets.begin(), widgets.end(), selection_) == widgets.end()) {
    selection_ = widgets.front();
    fromLeading_ = false;
    Q_EMIT selectionChanged();
  }
  // Compares the answer, not the list: going from two widgets to three emits nothing, from two to
  // one does.
  if (hadNavigation_ != hasNavigation()) {
    hadNavigation_ = hasNavigation();
    Q_EMIT hasNavigationChanged();
  }
}

void WidgetPagerModel::step(int delta) {
  const std::vector<HomeWidget> widgets = enabled();
  const int n = int(widgets.size());
  if (n < 2) return;
  const auto at = std::find(widgets.begin(), widgets.end(), selection_);
  if (at == widgets.end()) return;
  const int i = int(at - widgets.begin());
  // In C++ the remainder of a negative number is not positive, hence the added n: with three
  // widgets, stepping back from 0 gives (-1 % 3 + 3) % 3 = 2.
  selection_ = widgets[size_t(((i + delta) % n + n) % n)];
  fromLeading_ = delta <= 0;
  Q_EMIT selectionChanged();
  prefs_.setHomeWidgetSelection(selectionName());
}

bool WidgetPagerModel::scroll(double dx, double dy, bool precise) {
  const QDateTime now = clock_.now();
  // The pause is in seconds, so 0.3 becomes 300 ms. The first scroll has no earlier time and
  // starts a gesture.
  const bool pauseEnded =
      !lastHorizontal_.isValid() || lastHorizontal_.msecsTo(now) > qint64(kGesturePause * 1000);
  // Wheel events start afresh each time, so no notch is held back by handled_ from the one before.
  if (!precise || pauseEnded) {
    accumulator_ = 0;
    handled_ = false;
  }
  // Equal deltas count as vertical, and vertical events leave lastHorizontal_ alone, so a long
  // vertical stretch ends the gesture.
  if (std::abs(dx) <= std::abs(dy)) return false;
  lastHorizontal_ = now;
  accumulator_ += dx;
  const double threshold = precise ? kPreciseThreshold : 1.0;
  // Precise deltas of 10, 10 and 10 turn the page at 30; handled_ then blocks further turns until
  // the gesture ends. A negative sum goes forward.
  if (!handled_ && std::abs(accumulator_) >= threshold) {
    handled_ = true;
    step(accumulator_ < 0 ? +1 : -1);
  }
  return true;
}

WidgetPagerModel* WidgetPagerModel::forApp(AppModel& app, QObject* parent) {
  const Clock& clock = Clock::system();
  Scheduler& scheduler = Scheduler::main();
  // The page models are made without a parent; the constructor adopts them.
  Pages pages;
  pages.calendar = new CalendarCardModel(app.calendar(), clock, scheduler);
  pages.pullRequests = new PullRequestsWidgetModel(app.pullRequests());
  pages.reminders = new RemindersWidgetModel(app.reminders(), clock, scheduler, &app.isEditingText);
  return new WidgetPagerModel(app.prefs(), clock, pages, parent);
}
