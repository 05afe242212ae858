/*
 * Turns the calendar port's upcoming events into up to three list rows and a content state for
 * QML. Port signals lead to rebuild, which replaces the rows; a self-renewing timer leads to
 * refreshTimeline, which moves timelineDate_ on and has the views read the time-dependent roles
 * again. Labels and joinability are worked out from that shared instant rather than stored. Clicks
 * go back to the port by row number.
 */
#include "Calendar/CalendarCardModel.h"

#include <QLocale>
#include <QPointer>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "Calendar/CalendarService.h"
#include "Calendar/MeetingLinks.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Support/ShortTime.h"

namespace {
constexpr double kTimelinePeriod = 30.0;
// Without rows only the day can change. Timers do not count a suspended machine's sleep, so
// the day is looked at again at least this often rather than only at midnight.
constexpr double kLongestDayWait = 600.0;
constexpr int kRows = 3;
}  // namespace

CalendarCardModel::CalendarCardModel(CalendarPort& calendar, const Clock& clock,
                                     Scheduler& scheduler, QObject* parent)
    : QAbstractListModel(parent), calendar_(calendar), clock_(clock), scheduler_(scheduler) {
  connect(&calendar_, &CalendarPort::upcomingChanged, this, &CalendarCardModel::rebuild);
  connect(&calendar_, &CalendarPort::authorizedChanged, this, &CalendarCardModel::rebuild);
  // The day is set first so that refreshTimeline does not take it for a change of day. rebuild
  // runs while timeline_ is still null, so it leaves the timer to the refreshTimeline call below,
  // which then knows whether there are rows.
  timelineDate_ = clock_.now();
  day_ = timelineDate_.date();
  rebuild();
  refreshTimeline();
}

CalendarCardModel::~CalendarCardModel() {
  if (timeline_) timeline_->cancel();
}

void CalendarCardModel::refreshTimeline() {
  timelineDate_ = clock_.now();
  if (timelineDate_.date() != day_) {
    day_ = timelineDate_.date();
    Q_EMIT dayChanged();
  }
  if (!rows_.isEmpty())
    Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1),
                       {TimeLabelRole, JoinableRole, TooltipRole});
  // appear and rebuild also come here, so a pending run must go or two timer chains would run side
  // by side.
  if (timeline_) timeline_->cancel();
  double wait = kTimelinePeriod;
  if (rows_.isEmpty()) {
    // The extra second lands just past midnight. Without rows, 23:55:00 waits 301 s, noon waits
    // the 600 s cap, and 23:59:50 works out at 11 s but waits 30.
    const QDateTime midnight(day_.addDays(1), QTime(0, 0), timelineDate_.timeZone());
    wait = std::clamp(double(timelineDate_.msecsTo(midnight)) / 1000.0 + 1.0, kTimelinePeriod,
                      kLongestDayWait);
  }
  QPointer<CalendarCardModel> self(this);
  timeline_ = scheduler_.after(wait, [self] {
    if (self) self->refreshTimeline();
  });
}

void CalendarCardModel::rebuild() {
  const QList<CalendarPort::Item> rows = calendar_.upcoming().mid(0, kRows);
  const bool hadRows = !rows_.isEmpty();
  // Both port signals end here, so an unchanged list skips the reset, which would make the views
  // rebuild their rows.
  if (rows != rows_) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }
  // The first rows' labels age from now on: back to the short period.
  if (!hadRows && !rows_.isEmpty() && timeline_) refreshTimeline();
  const QString content = this->content();
  if (content != content_) {
    content_ = content;
    Q_EMIT contentChanged();
  }
}

QString CalendarCardModel::content() const {
  // The access request only once the store said no: before its first answer nothing is known.
  if (!calendar_.answered()) return QStringLiteral("waiting");
  if (!calendar_.authorized()) return QStringLiteral("access");
  return rows_.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString CalendarCardModel::weekday() const {
  return QLocale().dayName(day_.dayOfWeek(), QLocale::LongFormat).toUpper();
}

QString CalendarCardModel::dayOfMonth() const { return QString::number(day_.day()); }

QString CalendarCardModel::timeLabel(const CalendarPort::Item& item, const QDateTime& at) {
  if (item.isAllDay) return tr("All day");
  const QLocale locale;
  if (MeetingLinks::isJoinable(item, at)) {
    // Rounded up: 6 min 10 s before the start reads 7m, and the last 30 s read 1m. From the start
    // on the result is zero or less, hence in progress.
    const double minutes = std::ceil(double(at.msecsTo(item.start)) / 60000.0);
    if (minutes < 1) return tr("Join \u00B7 in progress");
    return tr("Join \u00B7 starts in %1m").arg(qint64(minutes));
  }
  const QString time = shortTime(locale, item.start.toLocalTime().time());
  if (item.start <= at)
    return tr("Now \u00B7 until %1")
        .arg(shortTime(locale, item.end.toLocalTime().time()));
  if (item.start.toLocalTime().date() == at.toLocalTime().date()) return time;
  // Any later day reads as tomorrow, which holds because CalendarService asks the store for
  // nothing past the end of tomorrow.
  return tr("Tomorrow, %1").arg(time);
}

int CalendarCardModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CalendarCardModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const CalendarPort::Item& item = rows_[index.row()];
  // Judged at timelineDate_, not the clock, so that a row's label, joinable flag and tooltip agree
  // with each other.
  const bool joinable = MeetingLinks::isJoinable(item, timelineDate_);
  switch (role) {
    case TitleRole:
      return item.title;
    case TimeLabelRole:
      return timeLabel(item, timelineDate_);
    case JoinableRole:
      return joinable;
    case ColorRole:
      return item.color;
    case HasMeetingRole:
      return item.meetingURL.has_value();
    case TooltipRole:
      return joinable ? tr("Join the call") : tr("Open in Calendar");
    default:
      return {};
  }
}

QHash<int, QByteArray> CalendarCardModel::roleNames() const {
  return {{TitleRole, "title"},    {TimeLabelRole, "timeLabel"},   {JoinableRole, "joinable"},
          {ColorRole, "barColor"}, {HasMeetingRole, "hasMeeting"}, {TooltipRole, "tooltip"}};
}

const CalendarPort::Item* CalendarCardModel::itemAt(int row) const {
  // Points into rows_, so it holds only until the next rebuild. openRow and joinRow pass on a
  // copy, as their calls can lead to one.
  return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr;
}

void CalendarCardModel::appear() {
  // The model outlives the card: rows read as of now, not as of the last 30 s tick.
  refreshTimeline();
  calendar_.reload();
}
void CalendarCardModel::requestAccess() { calendar_.requestAccess(); }

void CalendarCardModel::openRow(int row) {
  if (const auto* item = itemAt(row)) calendar_.open(CalendarPort::Item(*item));
}

void CalendarCardModel::joinRow(int row) {
  if (const auto* item = itemAt(row)) calendar_.join(CalendarPort::Item(*item));
}

void CalendarCardModel::showInCalendar(int row) {
  if (!itemAt(row)) return;
  if (auto* service = qobject_cast<CalendarService*>(&calendar_)) service->showInCalendar();
}
