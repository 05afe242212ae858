#pragma once

#include <functional>
#include <memory>

#include "Runtime/Scheduler.h"

// A page's repeating poll: runs `tick` every `seconds` on the main thread between start() and
// stop(). Starting a running poll changes nothing; destroying it stops it. Main thread.
class SettingsPoll {
 public:
  SettingsPoll(Scheduler* scheduler, double seconds, std::function<void()> tick)
      : scheduler_(scheduler), seconds_(seconds), tick_(std::move(tick)) {}
  ~SettingsPoll() { stop(); }
  SettingsPoll(const SettingsPoll&) = delete;
  SettingsPoll& operator=(const SettingsPoll&) = delete;

  bool isRunning() const { return work_ != nullptr; }
  void start() {
    if (!work_ && scheduler_) schedule();
  }
  void stop() {
    if (work_) work_->cancel();
    work_.reset();
  }

 private:
  void schedule() {
    work_ = scheduler_->after(seconds_, [this] {
      schedule();
      tick_();
    });
  }

  Scheduler* const scheduler_;
  const double seconds_;
  const std::function<void()> tick_;
  std::shared_ptr<ScheduledWork> work_;
};
