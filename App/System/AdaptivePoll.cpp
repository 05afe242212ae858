/*
 * Repeats an action through one-shot timers: tick() runs the action and then makes the next timer,
 * so a slow action cannot pile up ticks. boost() moves the end of the fast period and replaces the
 * timer only if that period was over. Nothing runs until schedule() or boost() is called.
 */
#include "System/AdaptivePoll.h"

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"

namespace {

constexpr double kFastInterval = 0.1;
constexpr double kSlowInterval = 1.0;
constexpr qint64 kFastPeriodMs = 2000;

}  // namespace

AdaptivePoll::AdaptivePoll(const Clock& clock, Scheduler& scheduler, std::function<void()> action)
    : clock_(clock), scheduler_(scheduler), action_(std::move(action)) {}

AdaptivePoll::~AdaptivePoll() {
  if (work_) work_->cancel();
}

void AdaptivePoll::schedule(double interval) {
  if (work_) work_->cancel();
  interval_ = interval;
  work_ = scheduler_.after(interval, [this, interval] { tick(interval); });
}

void AdaptivePoll::boost() {
  const QDateTime now = clock_.now();
  const bool slow = !fastUntil_.isValid() || now > fastUntil_;
  fastUntil_ = now.addMSecs(kFastPeriodMs);
  if (slow) schedule(kFastInterval);
}

void AdaptivePoll::tick(double interval) {
  // Kept to detect a timer made inside the action. Holding the pointer also keeps the old work
  // alive, so new work cannot reuse its address and look the same.
  const auto current = work_;
  if (action_) action_();
  // The action may have boosted, which already made the next timer.
  if (work_ != current) return;
  // Only the fast interval falls back to the slow one; another interval given to schedule()
  // repeats until it is replaced.
  if (interval == kFastInterval && clock_.now() > fastUntil_) {
    schedule(kSlowInterval);
  } else {
    schedule(interval);
  }
}
