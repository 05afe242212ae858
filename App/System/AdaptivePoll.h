#pragma once

#include <QDateTime>
#include <functional>
#include <memory>

class Clock;
class ScheduledWork;
class Scheduler;

// Runs an action over and over: once a second while nothing happens, and ten times a second
// for 2 s after boost(), so that a level moved elsewhere is followed closely while it moves
// and costs one read a second while it rests.
//
// Main thread only. The clock and the scheduler must outlive it; destroying it cancels the
// pending tick, so the action never runs afterwards.
class AdaptivePoll {
 public:
  AdaptivePoll(const Clock& clock, Scheduler& scheduler, std::function<void()> action);
  ~AdaptivePoll();
  AdaptivePoll(const AdaptivePoll&) = delete;
  AdaptivePoll& operator=(const AdaptivePoll&) = delete;

  // Replaces the running timer by one that ticks every `interval` seconds.
  void schedule(double interval);
  // Polls every 0.1 s until 2 s from now; while already fast only moves that end.
  void boost();

  // The interval of the running timer, 0 while none runs.
  double interval() const { return interval_; }

 private:
  void tick(double interval);

  // Set once in the constructor.
  const Clock& clock_;
  Scheduler& scheduler_;
  const std::function<void()> action_;

  std::shared_ptr<ScheduledWork> work_;
  double interval_ = 0;
  QDateTime fastUntil_;  // invalid: never fast
};
