#pragma once

#include <QSet>
#include <memory>

#include "Platform/EdsSession.h"
#include "Services/MediaServices.h"

class Clock;
class Preferences;
class Scheduler;
class ScheduledWork;

// The calendar events of the desktop's store: the next events of today and tomorrow
// (`upcoming`, at most 12, sorted by start, none cancelled or ended), the meeting happening or
// about to happen (`liveEvent`), and `onEventSoon` once per occurrence that starts within five
// minutes. Reloads every 60 s, whenever the store reports a change and on demand; ticks every
// 15 s and after every reload. One fetch at a time: a reload asked for while one is under way
// is made once it has answered, however many were asked for, so a hung store does not gather
// fetches. A store that does not answer means no access: `authorized` false, the list empty;
// until its first answer (`answered`), neither is known. A store that has not answered within
// a few seconds counts as not answering until it does, or keeps what it gave before showing.
//
// Main thread only. The session, preferences, clock and scheduler must outlive the service.
class CalendarService final : public CalendarPort {
  Q_OBJECT

 public:
  struct Options {
    std::shared_ptr<EdsSession> session;  // required
    Preferences* prefs = nullptr;         // the shared preferences when null
    const Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
  };

  explicit CalendarService(Options options);
  ~CalendarService() override;

  void start() override;
  bool authorized() const override { return authorized_; }
  bool answered() const override { return answered_; }
  const QList<Item>& upcoming() const override { return upcoming_; }
  const std::optional<Item>& liveEvent() const override { return liveEvent_; }
  void reload() override;
  void requestAccess() override { reload(); }
  void open(const Item& item) override;
  void join(const Item& item) override;
  // "Open in Calendar" of a row's menu: the calendar application, without marking the event.
  void showInCalendar() const;

  // Updates the live event and sends the notices due now.
  void tick();

  // The item id: calendar, event and the start in seconds, shortest form with a trailing ".0"
  // for whole seconds.
  static QString itemId(const QString& calendarId, const QString& uid, const QDateTime& start);

 private:
  void fetch();
  void apply(const std::optional<QList<EdsSession::Event>>& events);
  // The fetch under way has not been answered in time.
  void storeSilent();
  void setAuthorized(bool value);
  void setUpcoming(QList<Item> items);
  void repeat(std::shared_ptr<ScheduledWork>& slot, double seconds, void (CalendarService::*)());
  // Runs the 15 s tick while there are upcoming events and stops it when there are none.
  void followUpcoming();

  // Set once in the constructor.
  const std::shared_ptr<EdsSession> session_;
  Preferences& prefs_;
  const Clock& clock_;
  Scheduler& scheduler_;

  bool authorized_ = false;
  bool answered_ = false;
  QList<Item> upcoming_;
  std::optional<Item> liveEvent_;
  QSet<QString> announced_;
  QSet<QString> handled_;
  bool fetching_ = false;    // a fetch is under way
  bool fetchAgain_ = false;  // a reload was asked for meanwhile
  std::shared_ptr<ScheduledWork> answerWait_;
  std::shared_ptr<ScheduledWork> reloadTimer_;
  std::shared_ptr<ScheduledWork> tickTimer_;
};
