#pragma once

#include <sys/timerfd.h>

#include <chrono>
#include <optional>

// Sets a CLOCK_MONOTONIC timerfd to fire once at `at` (steady_clock is that clock here), or
// disarms it when there is no deadline.
inline void setMonotonicTimer(int timerFd,
                              std::optional<std::chrono::steady_clock::time_point> at) {
  itimerspec when{};  // all zero disarms it
  if (at) {
    const auto since = at->time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    when.it_value.tv_sec = seconds.count();
    when.it_value.tv_nsec =
        long(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    // A deadline at exactly zero would disarm the timer instead.
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  }
  timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &when, nullptr);
}
