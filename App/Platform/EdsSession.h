#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The desktop's calendar and task store (evolution-data-server): the events of a time range
// with their recurrences expanded, the task lists with their incomplete tasks, adding a task
// and completing one, and a signal whenever events or tasks change.
//
// Every call returns at once; its answer arrives later on the main thread. An answer of
// nothing means the store did not answer (not running, not reachable): there is no permission
// prompt on Linux, so a store that answers counts as access granted, and asking again simply
// retries. Main thread only.
class EdsSession {
 public:
  struct Event {
    QString calendarId;  // the calendar's source uid
    QString uid;
    QString title;    // empty when the event has none
    QDateTime start;  // this occurrence
    QDateTime end;
    bool isAllDay = false;
    QColor calendarColor;  // invalid when the calendar has none
    std::optional<QString> location;
    std::optional<QString> url;
    std::optional<QString> notes;
    bool isRecurring = false;
    bool isCancelled = false;
  };
  struct TaskList {
    QString id;  // the list's source uid
    QString title;
    QColor color;  // invalid when the list has none
  };
  struct Task {
    QString listId;
    QString uid;
    QString title;                 // empty when the task has none
    std::optional<QDateTime> due;  // local time; midnight for a date without time
    bool dueHasTime = true;
    std::optional<QDateTime> created;
  };
  struct Tasks {
    QList<TaskList> lists;
    QList<Task> tasks;  // incomplete ones only
  };

  virtual ~EdsSession() = default;

  // The occurrences of every enabled calendar's events that overlap [from, to).
  virtual void fetchEvents(const QDateTime& from, const QDateTime& to,
                           std::function<void(std::optional<QList<Event>>)> done) = 0;
  // All task lists, and the incomplete tasks of `listId` (all lists when it names none).
  virtual void fetchTasks(const QString& listId,
                          std::function<void(std::optional<Tasks>)> done) = 0;
  // Adds a task to `listId`, or to the default task list when it names none. The answer is
  // the new task, or the error text.
  virtual void addTask(const QString& listId, const QString& title,
                       std::function<void(std::optional<Task>, QString error)> done) = 0;
  // Marks the task completed. The answer says whether it was saved.
  virtual void completeTask(const QString& listId, const QString& uid,
                            std::function<void(bool)> done) = 0;

  // Called on the main thread after events, or tasks, changed in the store, and when the
  // store went away or answers again.
  std::function<void()> onEventsChanged;
  std::function<void()> onTasksChanged;

  // The store of the desktop session bus, made on first use and kept for the process.
  static std::shared_ptr<EdsSession> shared();
};

// Answers from what the test put in it; records calls. Answers are held until the test
// releases them, so the order of answers can be chosen.
class FakeEdsSession : public EdsSession {
 public:
  bool reachable = true;
  QList<Event> events;
  Tasks tasks;
  QList<std::pair<QString, QString>> added;      // (list, title)
  QList<std::pair<QString, QString>> completed;  // (list, uid)
  bool saveFails = false;
  int eventFetches = 0;
  int taskFetches = 0;
  // Answers waiting to be delivered, oldest first.
  QList<std::function<void()>> pending;
  bool holdAnswers = false;

  void fetchEvents(const QDateTime&, const QDateTime&,
                   std::function<void(std::optional<QList<Event>>)> done) override {
    ++eventFetches;
    answer([this, done, snapshot = reachable ? std::optional(events) : std::nullopt] {
      done(snapshot);
    });
  }
  void fetchTasks(const QString& listId, std::function<void(std::optional<Tasks>)> done) override {
    ++taskFetches;
    std::optional<Tasks> snapshot;
    if (reachable) {
      Tasks copy{tasks.lists, {}};
      bool known = false;
      for (const TaskList& list : tasks.lists) known = known || list.id == listId;
      for (const Task& task : tasks.tasks)
        if (!known || task.listId == listId) copy.tasks << task;
      snapshot = copy;
    }
    answer([done, snapshot] { done(snapshot); });
  }
  void addTask(const QString& listId, const QString& title,
               std::function<void(std::optional<Task>, QString)> done) override {
    added << std::pair(listId, title);
    if (saveFails || !reachable) {
      answer([done] { done(std::nullopt, QStringLiteral("save failed")); });
      return;
    }
    Task task{listId.isEmpty() ? QStringLiteral("default") : listId,
              QStringLiteral("new-%1").arg(added.size()),
              title,
              std::nullopt,
              true,
              QDateTime::fromSecsSinceEpoch(1'900'000'000)};
    tasks.tasks << task;
    answer([done, task] { done(task, {}); });
  }
  void completeTask(const QString& listId, const QString& uid,
                    std::function<void(bool)> done) override {
    completed << std::pair(listId, uid);
    const bool ok = !saveFails && reachable;
    if (ok) tasks.tasks.removeIf([&](const Task& t) { return t.listId == listId && t.uid == uid; });
    answer([done, ok] { done(ok); });
  }
  // Delivers the held answers in the order given (indexes into `pending`), then drops them.
  void deliver(std::initializer_list<int> order) {
    const auto answers = pending;
    pending.clear();
    for (int i : order) answers[i]();
  }

 private:
  void answer(std::function<void()> reply) {
    if (holdAnswers)
      pending << std::move(reply);
    else
      reply();
  }
};
