#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <memory>

#include "Services/MediaServices.h"

class Clock;
class ScheduledWork;
class Scheduler;

// What the calendar card draws: today's weekday and day of the month, one of three contents
// (the access request, "No more events today", or rows; nothing before the store first
// answered), and the rows of the first three upcoming events with their time line, which is
// redrawn each time the card comes on screen and every 30 s, and turns into a join countdown
// inside a meeting's join window.
//
// Main thread only. The service, clock and scheduler must outlive the model.
class CalendarCardModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the widget pager")

  // "waiting" (the store has not answered yet), "access", "empty" or "list".
  Q_PROPERTY(QString content READ content NOTIFY contentChanged)
  // The weekday in full, upper-cased, and the day of the month.
  Q_PROPERTY(QString weekday READ weekday NOTIFY dayChanged)
  Q_PROPERTY(QString dayOfMonth READ dayOfMonth NOTIFY dayChanged)

 public:
  enum Roles {
    TitleRole = Qt::UserRole + 1,
    TimeLabelRole,
    JoinableRole,
    ColorRole,
    HasMeetingRole,
    TooltipRole,
  };

  CalendarCardModel(CalendarPort& calendar, const Clock& clock, Scheduler& scheduler,
                    QObject* parent = nullptr);
  ~CalendarCardModel() override;

  QString content() const;
  QString weekday() const;
  QString dayOfMonth() const;

  // The row's second line at `at`: "All day", "Join · in progress", "Join · starts in 7m",
  // "Now · until 10:30", "14:00" or "Tomorrow, 09:00".
  static QString timeLabel(const CalendarPort::Item& item, const QDateTime& at);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The card came on screen: the rows' time lines are read as of now and the service reloads.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void requestAccess();
  // A click on a row: the meeting inside its join window, else the calendar application.
  Q_INVOKABLE void openRow(int row);
  // "Join Call" of a row's menu.
  Q_INVOKABLE void joinRow(int row);
  // "Open in Calendar" of a row's menu.
  Q_INVOKABLE void showInCalendar(int row);

 Q_SIGNALS:
  void contentChanged();
  void dayChanged();

 private:
  void rebuild();
  void refreshTimeline();
  const CalendarPort::Item* itemAt(int row) const;

  CalendarPort& calendar_;
  const Clock& clock_;
  Scheduler& scheduler_;
  QList<CalendarPort::Item> rows_;
  QString content_;
  QDate day_;
  QDateTime timelineDate_;
  std::shared_ptr<ScheduledWork> timeline_;
};
