#pragma once

#include <QDateTime>
#include <functional>
#include <memory>
#include <vector>

class ManualClock;

// A task to run once, later, on the main thread; cancelled work never runs. Shared between
// the scheduler and whoever may cancel it.
class ScheduledWork {
 public:
  explicit ScheduledWork(std::function<void()> task) : task_(std::move(task)) {}
  // The task will not run (does nothing once it ran). Main thread.
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }
  // Runs the task unless it was cancelled. Main thread; called by the scheduler.
  void run() {
    if (!cancelled_ && task_) task_();
  }

 private:
  std::function<void()> task_;
  bool cancelled_ = false;
};

// Runs one-shot tasks on the main thread after a delay. Code that waits takes a Scheduler&
// so tests can move time by hand (ManualScheduler) instead of sleeping.
class Scheduler {
 public:
  virtual ~Scheduler() = default;

  // Runs `task` on the main thread `seconds` from now (at once on a later turn for 0 or less)
  // unless the returned work is cancelled first. Main thread.
  virtual std::shared_ptr<ScheduledWork> after(double seconds, std::function<void()> task) = 0;

  // The main event loop's timers; lives for the whole process.
  static Scheduler& main();
};

// Runs its tasks only when told to, on the time of a ManualClock. The clock must outlive it.
class ManualScheduler : public Scheduler {
 public:
  explicit ManualScheduler(ManualClock& clock) : clock_(clock) {}

  std::shared_ptr<ScheduledWork> after(double seconds, std::function<void()> task) override;

  // Moves the clock forward by `milliseconds`, running every task that falls due on the way
  // in the order of its due time (ties in the order they were scheduled), with the clock set
  // to each task's due time while it runs. Tasks scheduled by a task run too when they fall
  // due within the same advance.
  void advance(qint64 milliseconds);
  // Tasks scheduled and neither run nor cancelled.
  size_t pendingCount() const;

 private:
  struct Entry {
    QDateTime due;
    quint64 order;
    std::shared_ptr<ScheduledWork> work;
  };

  ManualClock& clock_;
  std::vector<Entry> entries_;
  quint64 nextOrder_ = 0;
};
