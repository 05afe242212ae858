#include "Widgets/RemindersService.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

#include "Platform/EdsSession.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Services/MediaServices.h"
#include "Design/WidgetColors.h"

Q_LOGGING_CATEGORY(lcReminders, "tamberlyn.reminders")

namespace {

constexpr double kRemindersReloadPeriod = 60.0;
// The first this many reminders, oldest first, are kept; the widget shows a few of them.
constexpr qsizetype kMaxReminders = 200;
// How long the widget waits for the store's answer before it says the store is not answering.
constexpr double kAnswerWait = 12.0;

// Case-insensitive order in which runs of digits compare as numbers ("List 9" before
// "List 10"), independent of the collation data of the locale.
int naturalCompare(const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      qsizetype ei = i, ej = j;
      while (ei < a.size() && a[ei].isDigit()) ++ei;
      while (ej < b.size() && b[ej].isDigit()) ++ej;
      const QString na = a.mid(i, ei - i).remove(QRegularExpression(QStringLiteral("^0+")));
      const QString nb = b.mid(j, ej - j).remove(QRegularExpression(QStringLiteral("^0+")));
      if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
      if (const int c = na.compare(nb)) return c;
      i = ei;
      j = ej;
      continue;
    }
    const int c = QString::compare(QString(a[i]), QString(b[j]), Qt::CaseInsensitive);
    if (c) return c;
    ++i;
    ++j;
  }
  return int(a.size() - i) - int(b.size() - j);
}

}  // namespace

RemindersService::RemindersService(Options options)
    : session_(std::move(options.session)),
      prefs_(options.prefs ? *options.prefs : Preferences::shared()),
      clock_(options.clock ? *options.clock : Clock::system()),
      scheduler_(options.scheduler ? *options.scheduler : Scheduler::main()) {}

RemindersService::~RemindersService() {
  if (timer_) timer_->cancel();
  if (answerWait_) answerWait_->cancel();
  if (session_) session_->onTasksChanged = nullptr;
}

QString RemindersService::itemId(const QString& listId, const QString& uid) {
  return listId + u'/' + uid;
}

void RemindersService::start() {
  QPointer<RemindersService> self(this);
  session_->onTasksChanged = [self] {
    if (self) self->reload();
  };
  scheduleTimer();
  reload();
}

void RemindersService::scheduleTimer() {
  QPointer<RemindersService> self(this);
  timer_ = scheduler_.after(kRemindersReloadPeriod, [self] {
    if (!self) return;
    self->scheduleTimer();
    self->reload();
  });
}

void RemindersService::reload() { fetch(false); }

void RemindersService::requestAccess() { fetch(true); }

QString RemindersService::chosenList() const {
  const QString chosen = prefs_.remindersListID();
  for (const List& list : lists_)
    if (list.id == chosen) return chosen;
  return {};
}

QColor RemindersService::colorOf(const QString& listId) const {
  for (const List& list : lists_)
    if (list.id == listId) return list.color;
  return WidgetColors::systemOrange();
}

void RemindersService::fetch(bool fromRequest) {
  requestWaiting_ = requestWaiting_ || fromRequest;
  if (fetching_) {
    fetchAgain_ = true;
    return;
  }
  startFetch();
}

void RemindersService::startFetch() {
  fetching_ = true;
  fetchAgain_ = false;
  fetchIsStale_ = false;
  fetchIsRequest_ = std::exchange(requestWaiting_, false);
  QPointer<RemindersService> self(this);
  answerWait_ = scheduler_.after(kAnswerWait, [self] {
    if (self) self->storeSilent();
  });
  // The chosen list is checked against the lists by the session itself: an id that names no
  // list gives the tasks of all lists.
  session_->fetchTasks(prefs_.remindersListID(), [self](std::optional<EdsSession::Tasks> answer) {
    if (!self) return;
    self->fetching_ = false;
    if (self->answerWait_) std::exchange(self->answerWait_, nullptr)->cancel();
    if (std::exchange(self->fetchIsRequest_, false))
      self->setLastRequestError(answer ? std::nullopt : std::optional(CalendarPort::notAnsweringText()));
    // Read before an add or a completion: the fetch that follows shows the change.
    if (std::exchange(self->fetchIsStale_, false))
      self->fetchAgain_ = true;
    else
      self->apply(answer);
    if (self && std::exchange(self->fetchAgain_, false)) self->fetch(false);
  });
}

void RemindersService::storeSilent() {
  answerWait_.reset();
  if (fetchIsRequest_) setLastRequestError(CalendarPort::notAnsweringText());
  // Reminders already read stay listed until the store answers; before its first answer the
  // widget shows that it is not answering rather than nothing at all.
  if (!answered_) setAuthorized(false);
}

void RemindersService::setLastRequestError(const std::optional<QString>& error) {
  if (error == lastRequestError_) return;
  lastRequestError_ = error;
  Q_EMIT lastRequestErrorChanged();
}

void RemindersService::apply(const std::optional<EdsSession::Tasks>& answer) {
  if (!answer) {
    setAuthorized(false);
    setItems({});
    return;
  }
  setAuthorized(true);

  QList<List> lists;
  for (const EdsSession::TaskList& list : answer->lists)
    lists << List{list.id, list.title,
                  list.color.isValid() ? list.color : WidgetColors::systemOrange()};
  std::stable_sort(lists.begin(), lists.end(), [](const List& a, const List& b) {
    return naturalCompare(a.title, b.title) < 0;
  });
  if (lists != lists_) {
    lists_ = lists;
    Q_EMIT listsChanged();
  }

  const QDateTime now = clock_.now();
  const QDateTime today(now.date(), QTime(0, 0));
  const QDateTime tomorrow = today.addDays(1);
  QList<Item> items;
  QHash<QString, Key> keys;
  for (const EdsSession::Task& task : answer->tasks) {
    if (task.due && tomorrow.isValid() && *task.due >= tomorrow) continue;
    Item item;
    item.id = itemId(task.listId, task.uid);
    item.title = task.title.isEmpty() ? tr("Untitled") : task.title;
    item.due = task.due;
    item.dueHasTime = task.dueHasTime;
    item.color = colorOf(task.listId);
    item.isOverdue = task.due && *task.due < today;
    item.created = task.created.value_or(QDateTime());
    items << item;
    keys.insert(item.id, Key{task.listId, task.uid});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    // A reminder without a creation date comes before every dated one.
    if (a.created.isValid() != b.created.isValid()) return !a.created.isValid();
    if (a.created != b.created) return a.created < b.created;
    return a.title < b.title;
  });
  // The widget draws a row for each; a list of thousands would build thousands of rows.
  if (items.size() > kMaxReminders) {
    for (qsizetype i = kMaxReminders; i < items.size(); ++i) keys.remove(items.at(i).id);
    items.resize(kMaxReminders);
  }
  keys_ = std::move(keys);
  setItems(std::move(items));
}

void RemindersService::setAuthorized(bool value) {
  if (authorized_ == value && answered_) return;
  authorized_ = value;
  answered_ = true;
  Q_EMIT authorizedChanged();
}

void RemindersService::setItems(QList<Item> items, bool always) {
  if (!always && items == items_) return;
  items_ = std::move(items);
  Q_EMIT itemsChanged();
}

void RemindersService::add(const QString& title) {
  const QString trimmed = title.trimmed();
  if (trimmed.isEmpty() || !authorized_) return;
  fetchIsStale_ = fetching_;  // an answer read before the save would drop the new reminder
  QPointer<RemindersService> self(this);
  session_->addTask(
      chosenList(), trimmed, [self, trimmed](std::optional<EdsSession::Task> task, QString error) {
        if (!self) return;
        if (!task) {
          qCWarning(lcReminders).noquote() << "Tamberlyn: couldn't save reminder:" << error;
          Q_EMIT self->notSaved(trimmed);
          return;
        }
        Item item;
        item.id = itemId(task->listId, task->uid);
        item.title = trimmed;
        item.color = self->colorOf(task->listId);
        item.created = task->created.value_or(self->clock_.now());
        self->keys_.insert(item.id, Key{task->listId, task->uid});
        QList<Item> items = self->items_;
        items << item;
        self->setItems(std::move(items), true);
      });
}

void RemindersService::complete(const Item& item) {
  const auto key = keys_.constFind(item.id);
  if (key == keys_.constEnd()) return;
  fetchIsStale_ = fetching_;  // an answer read before the save would bring the reminder back
  QList<Item> items = items_;
  items.removeIf([&](const Item& it) { return it.id == item.id; });
  setItems(std::move(items), true);
  QPointer<RemindersService> self(this);
  session_->completeTask(key->listId, key->uid, [self](bool saved) {
    // A failed save leaves the task incomplete in the store: the next reload shows it again.
    if (self && !saved) self->reload();
  });
}
