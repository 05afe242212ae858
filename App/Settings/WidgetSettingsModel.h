#pragma once

#include <qqmlintegration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

#include "Settings/SettingsPoll.h"
#include "Settings/SettingsServices.h"
#include "Preferences/HomeWidget.h"

// The Widgets page: which Home widgets the pager offers, and whether the calendar, the
// reminders and the GitHub CLI can be used. Calendar and reminders are there whenever the
// calendar store answers: there is nothing to allow, so a store that does not answer is said
// as the setup guide says it, with a button that asks it again. While the page is on screen it reads the calendar
// and reminders access again every 1.5 s, so access granted elsewhere shows without reopening
// it. Main thread.
class WidgetSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  Q_PROPERTY(bool calendarWidget READ calendarWidget NOTIFY widgetsChanged)
  Q_PROPERTY(bool pullRequestsWidget READ pullRequestsWidget NOTIFY widgetsChanged)
  Q_PROPERTY(bool remindersWidget READ remindersWidget NOTIFY widgetsChanged)
  Q_PROPERTY(bool calendarAllowed READ calendarAllowed NOTIFY accessChanged)
  Q_PROPERTY(bool remindersAllowed READ remindersAllowed NOTIFY accessChanged)
  // Beside "Try Again" while the store does not answer, in the words of the setup guide.
  Q_PROPERTY(QString notAnsweringText READ notAnsweringText CONSTANT)
  // The GitHub row: signed in (a green status), or the text that says why not.
  Q_PROPERTY(bool gitHubReady READ gitHubReady NOTIFY accessChanged)
  Q_PROPERTY(QString gitHubText READ gitHubText NOTIFY accessChanged)
  // The Reminders section: shown with reminders access and at least one list. Its choices are
  // "All lists" and then each list by title; the choice is -1 when the stored list is gone.
  Q_PROPERTY(bool showsReminderLists READ showsReminderLists NOTIFY reminderListsChanged)
  Q_PROPERTY(QStringList reminderListTitles READ reminderListTitles NOTIFY reminderListsChanged)
  Q_PROPERTY(QVariantList reminderListColors READ reminderListColors NOTIFY reminderListsChanged)
  Q_PROPERTY(int reminderListChoice READ reminderListChoice NOTIFY reminderListsChanged)

 public:
  WidgetSettingsModel(const SettingsServices& services, QObject* parent = nullptr);

  bool calendarWidget() const { return has(HomeWidget::calendar); }
  bool pullRequestsWidget() const { return has(HomeWidget::pullRequests); }
  bool remindersWidget() const { return has(HomeWidget::reminders); }
  bool calendarAllowed() const { return calendarAllowed_; }
  bool remindersAllowed() const { return remindersAllowed_; }
  static QString notAnsweringText();
  bool gitHubReady() const;
  QString gitHubText() const;
  bool showsReminderLists() const;
  QStringList reminderListTitles() const;
  QVariantList reminderListColors() const;
  int reminderListChoice() const;

  // Stores the choice's list ("" for All lists); the reminders reload when that changed it.
  Q_INVOKABLE void chooseReminderList(int index);

  // A widget's switch, by raw value ("calendar", "pullRequests", "reminders").
  Q_INVOKABLE void setWidget(const QString& widget, bool on);
  Q_INVOKABLE void requestCalendar();
  Q_INVOKABLE void requestReminders();

  // The page comes on screen (reads access and starts the poll) or leaves it (stops it).
  void pageShown();
  void pageHidden();
  bool isPolling() const { return poll_.isRunning(); }

  // The stored list after switching `widget`: switched on, every widget that was on or is
  // `widget`, in the widgets' own order; switched off, the list without any `widget`.
  static std::vector<HomeWidget> switched(const std::vector<HomeWidget>& stored, HomeWidget widget,
                                          bool on);
  // What the GitHub row says in each state of the pull-request service.
  static QString gitHubTextFor(const QString& state);

 Q_SIGNALS:
  void widgetsChanged();
  void accessChanged();
  void reminderListsChanged();

 private:
  bool has(HomeWidget widget) const;
  void readAccess();

  const SettingsServices services_;
  bool calendarAllowed_ = false;
  bool remindersAllowed_ = false;
  QString gitHubState_;
  SettingsPoll poll_;
};
