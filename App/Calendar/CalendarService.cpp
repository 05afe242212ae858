/*
 * Polls the desktop's calendar store and derives from its answer a short sorted list, one live
 * meeting and start notices. reload guards fetch, whose answer goes through apply to setUpcoming
 * and then tick. tick works on the stored list alone, so time passing needs no new fetch. handled_
 * and announced_ hold item ids, which keeps an opened meeting from going live again and a notice
 * from repeating when the same events are read anew.
 */
#include "Calendar/CalendarService.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <utility>

#include "Calendar/MeetingLinks.h"
#include "Platform/EdsSession.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Design/WidgetColors.h"

namespace {
constexpr double kReloadPeriod = 60.0;
constexpr double kTickPeriod = 15.0;
constexpr qsizetype kMaxItems = 12;
constexpr qint64 kNoticeLead = 300;
constexpr qint64 kLiveLead = 300;
constexpr qint64 kLiveAfterStart = 600;
constexpr qint64 kLongestLive = 10800;
// How long the card waits for the store's answer before it says the store is not answering.
constexpr double kAnswerWait = 12.0;
}  // namespace

CalendarService::CalendarService(Options options)
    : session_(std::move(options.session)),
      prefs_(options.prefs ? *options.prefs : Preferences::shared()),
      clock_(options.clock ? *options.clock : Clock::system()),
      scheduler_(options.scheduler ? *options.scheduler : Scheduler::main()) {}

CalendarService::~CalendarService() {
  if (reloadTimer_) reloadTimer_->cancel();
  if (tickTimer_) tickTimer_->cancel();
  if (answerWait_) answerWait_->cancel();
  if (session_) session_->onEventsChanged = nullptr;
}

void CalendarService::start() {
  QPointer<CalendarService> self(this);
  session_->onEventsChanged = [self] {
    if (self) self->reload();
  };
  repeat(reloadTimer_, kReloadPeriod, &CalendarService::reload);
  reload();
}

void CalendarService::followUpcoming() {
  // The tick looks for a live or imminent meeting among the upcoming events; with none it
  // would only wake the process.
  if (upcoming_.isEmpty()) {
    if (tickTimer_) tickTimer_->cancel();
    tickTimer_.reset();
  } else if (!tickTimer_) {
    repeat(tickTimer_, kTickPeriod, &CalendarService::tick);
  }
}

void CalendarService::repeat(std::shared_ptr<ScheduledWork>& slot, double seconds,
                             void (CalendarService::*method)()) {
  QPointer<CalendarService> self(this);
  // slot is a member taken by reference, valid only while the service lives, hence the check on
  // self first. The timer is renewed before the method runs so that the method can stop it: a tick
  // can lead to an empty list, which resets tickTimer_, and renewing afterwards would bring it
  // back.
  slot = scheduler_.after(seconds, [self, &slot, seconds, method] {
    if (!self) return;
    self->repeat(slot, seconds, method);
    (self->*method)();
  });
}

QString CalendarService::itemId(const QString& calendarId, const QString& uid,
                                const QDateTime& start) {
  // The start tells apart occurrences that share a uid. 1700000000 s becomes 1700000000.0, and
  // half a second later 1700000000.5. A moved event gets a new id and so can be announced again.
  const double seconds = double(start.toMSecsSinceEpoch()) / 1000.0;
  QString number = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
  if (!number.contains(u'.') && !number.contains(u'e')) number += QStringLiteral(".0");
  return calendarId + u'/' + uid + u'@' + number;
}

void CalendarService::reload() {
  if (!prefs_.calendarEnabled()) {
    setUpcoming({});  // an answer still under way is not applied either
    return;
  }
  if (fetching_) {
    fetchAgain_ = true;
    return;
  }
  fetch();
}

void CalendarService::fetch() {
  fetching_ = true;
  fetchAgain_ = false;
  const QDateTime now = clock_.now();
  const QDateTime from = now.addSecs(-3600);
  // Midnight at the end of tomorrow: at any time on a Monday this is Wednesday 00:00. If no valid
  // time comes out, 48 hours from now stands in.
  QDateTime to = QDateTime(now.date(), QTime(0, 0)).addDays(2);
  if (!to.isValid()) to = now.addSecs(172800);
  QPointer<CalendarService> self(this);
  // Armed before the fetch, so that even an answer given at once finds a wait to cancel.
  answerWait_ = scheduler_.after(kAnswerWait, [self] {
    if (self) self->storeSilent();
  });
  session_->fetchEvents(from, to, [self](std::optional<QList<EdsSession::Event>> events) {
    if (!self) return;
    self->fetching_ = false;
    if (self->answerWait_) std::exchange(self->answerWait_, nullptr)->cancel();
    if (self->prefs_.calendarEnabled()) self->apply(events);
    // The reloads asked for meanwhile, in one fetch.
    if (self && std::exchange(self->fetchAgain_, false)) self->reload();
  });
}

void CalendarService::storeSilent() {
  answerWait_.reset();
  // Events already read stay listed until the store answers; before its first answer the
  // card shows that it is not answering rather than nothing at all.
  if (!answered_) setAuthorized(false);
}

void CalendarService::apply(const std::optional<QList<EdsSession::Event>>& events) {
  if (!events) {
    setAuthorized(false);
    setUpcoming({});
    return;
  }
  setAuthorized(true);
  const QDateTime now = clock_.now();
  QList<EdsSession::Event> kept;
  for (const EdsSession::Event& event : *events)
    if (event.end > now && !event.isCancelled) kept << event;
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.start < b.start; });
  if (kept.size() > kMaxItems) kept.resize(kMaxItems);
  QList<Item> items;
  for (const EdsSession::Event& event : kept) {
    Item item;
    item.id = itemId(event.calendarId, event.uid, event.start);
    item.title = event.title.isEmpty() ? tr("Untitled") : event.title;
    item.start = event.start;
    item.end = event.end;
    item.isAllDay = event.isAllDay;
    item.color = event.calendarColor.isValid() ? event.calendarColor : WidgetColors::systemBlue();
    item.location = event.location;
    item.meetingURL = MeetingLinks::meetingURL(event.url, event.location, event.notes);
    item.eventIdentifier = event.uid;
    item.isRecurring = event.isRecurring;
    items << item;
  }
  setUpcoming(std::move(items));
  // setUpcoming returns early on an unchanged list, but the clock has moved on, so the live event
  // and notices are checked regardless.
  tick();
}

void CalendarService::setAuthorized(bool value) {
  // The first answer signals even when it is a no, which equals the initial value, because
  // answered_ changes.
  if (authorized_ == value && answered_) return;
  authorized_ = value;
  answered_ = true;
  Q_EMIT authorizedChanged();
}

void CalendarService::setUpcoming(QList<Item> items) {
  if (upcoming_ == items) return;
  upcoming_ = std::move(items);
  followUpcoming();
  Q_EMIT upcomingChanged();
  // With no events the tick has stopped: a meeting still shown (the store went away, the
  // calendar was switched off) must go with them.
  if (upcoming_.isEmpty() && liveEvent_) tick();
}

void CalendarService::tick() {
  const QDateTime now = clock_.now();
  std::optional<Item> live;
  for (const Item& item : upcoming_) {
    if (item.isAllDay || handled_.contains(item.id)) continue;
    if (item.start.secsTo(item.end) > kLongestLive) continue;
    if (now < item.start.addSecs(-kLiveLead)) continue;
    // Live ends 10 minutes after the start or at the event's end, whichever is first. A 10:00 to
    // 11:00 meeting is live from 09:55 until just before 10:10, one ending at 10:05 until just
    // before 10:05. The list is sorted, so the earliest match wins.
    if (now >= std::min(item.start.addSecs(kLiveAfterStart), item.end)) continue;
    live = item;
    break;
  }
  if (live != liveEvent_) {
    liveEvent_ = live;
    Q_EMIT liveEventChanged();
  }
  const QList<Item> items = upcoming_;  // the callback may cause a reload
  for (const Item& item : items) {
    if (item.isAllDay || announced_.contains(item.id)) continue;
    const qint64 lead = now.msecsTo(item.start);
    // A 10:00 event is due from 09:55 until just before 10:00; one first seen at 09:58 is
    // announced then, and one already started not at all. The id is stored before the callback,
    // which may lead back into tick.
    if (lead > 0 && lead <= kNoticeLead * 1000) {
      announced_.insert(item.id);
      if (onEventSoon) onEventSoon(item);
    }
  }
}

void CalendarService::open(const Item& item) {
  if (MeetingLinks::isJoinable(item, clock_.now()))
    MeetingLinks::openInBrowser(*item.meetingURL);
  else
    MeetingLinks::openCalendarApplication();
  // Counts as handled whichever was opened, so the event leaves the live slot at once. tick comes
  // last because item may refer to liveEvent_, which it can replace.
  handled_.insert(item.id);
  tick();
}

void CalendarService::join(const Item& item) {
  // Unlike open, this ignores the join window. An item without a link is just marked as handled.
  if (item.meetingURL) MeetingLinks::openInBrowser(*item.meetingURL);
  handled_.insert(item.id);
  tick();
}

void CalendarService::showInCalendar() const { MeetingLinks::openCalendarApplication(); }
