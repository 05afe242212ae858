#pragma once

#include <QtQml/qqmlregistration.h>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <vector>

#include "Preferences/HomeWidget.h"

class AppModel;
class CalendarCardModel;
class Clock;
class Preferences;
class PullRequestsWidgetModel;
class RemindersWidgetModel;

// The Home tab's widget pager: which enabled widget it shows, the direction a new page comes
// from, paging with wrap-around, and horizontal scrolling turned into paging.
//
// The first page is the remembered selection when it is enabled, else the first enabled
// widget, else the calendar; it is chosen anew each time the pager comes on screen, so a
// selection set meanwhile (the island's meeting sets the calendar) shows. Paging walks the
// enabled widgets without repeats (a list that names one twice pages over it once). A widget
// switched off while it shows gives way to the first enabled one. Each page turn is
// remembered in the preferences.
//
// Scrolling: X11 reports no gesture phases, so a touchpad gesture is taken to end after a
// pause of kGesturePause without horizontal scrolling, on the injected clock; precise
// (pixel) deltas turn one page per gesture once they add up to 28 points, every horizontal
// notch of a mouse wheel turns one page. Mostly vertical scrolling is left to the page.
//
// Main thread only; the preferences and the clock must outlive the model.
class WidgetPagerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the island")

  // "calendar", "pullRequests" or "reminders".
  Q_PROPERTY(QString selection READ selectionName NOTIFY selectionChanged)
  // True when the last page came in from the leading edge (a step back).
  Q_PROPERTY(bool fromLeading READ fromLeading NOTIFY selectionChanged)
  // More than one distinct widget is enabled: arrows shown, headers leave room for them.
  Q_PROPERTY(bool hasNavigation READ hasNavigation NOTIFY hasNavigationChanged)
  // The pages' own models; null for a page that was not given one.
  Q_PROPERTY(CalendarCardModel* calendar READ calendar CONSTANT)
  Q_PROPERTY(PullRequestsWidgetModel* pullRequests READ pullRequests CONSTANT)
  Q_PROPERTY(RemindersWidgetModel* reminders READ reminders CONSTANT)

 public:
  static constexpr double kGesturePause = 0.3;
  static constexpr double kPreciseThreshold = 28.0;

  struct Pages {
    CalendarCardModel* calendar = nullptr;  // taken over as children
    PullRequestsWidgetModel* pullRequests = nullptr;
    RemindersWidgetModel* reminders = nullptr;
  };
  WidgetPagerModel(Preferences& prefs, const Clock& clock, Pages pages, QObject* parent = nullptr);
  // The pager of the application: its preferences, clock, timers and services, with the
  // text-editing flag that the reminders field sets.
  static WidgetPagerModel* forApp(AppModel& app, QObject* parent = nullptr);

  CalendarCardModel* calendar() const { return pages_.calendar; }
  PullRequestsWidgetModel* pullRequests() const { return pages_.pullRequests; }
  RemindersWidgetModel* reminders() const { return pages_.reminders; }

  HomeWidget selection() const { return selection_; }
  QString selectionName() const;
  bool fromLeading() const { return fromLeading_; }
  bool hasNavigation() const { return enabled().size() > 1; }
  // The enabled widgets in order, each once.
  std::vector<HomeWidget> enabled() const;

  // The pager was made (the Home tab shown again): the first page, from the preferences.
  Q_INVOKABLE void appear();
  // -1 the previous widget, +1 the next, with wrap-around; nothing with fewer than two.
  Q_INVOKABLE void step(int delta);
  // One scroll event over the pager, in points (precise) or wheel degrees. Returns whether
  // the pager takes it (mostly horizontal), so that the page's list does not scroll.
  Q_INVOKABLE bool scroll(double dx, double dy, bool precise);

 Q_SIGNALS:
  void selectionChanged();
  void hasNavigationChanged();

 private:
  void followPreferences();
  HomeWidget firstPage() const;

  Preferences& prefs_;
  const Clock& clock_;
  const Pages pages_;
  HomeWidget selection_ = HomeWidget::calendar;
  bool fromLeading_ = false;
  bool hadNavigation_ = false;
  double accumulator_ = 0;
  bool handled_ = false;
  QDateTime lastHorizontal_;
};
