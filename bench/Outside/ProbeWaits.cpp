/*
 * Runs a probe at a steady pace on the caller's thread and turns its waits into percentiles.
 * repeat() files each result under the mutex, and take() swaps the lot out under the same mutex,
 * so every figure lands in exactly one reading.
 */
#include "ProbeWaits.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ProcessMeter.h"

void ProbeWaits::repeat(int intervalMs, const std::atomic<bool>& stopping,
                        const std::function<double()>& once) {
  double next = ProcessMeter::monotonicSeconds();
  while (!stopping) {
    const double sent = ProcessMeter::monotonicSeconds();
    const double ms = once();
    {
      std::lock_guard lock(mutex_);
      if (ms == kTurnedAway) {
        ++turnedAway_;
      } else if (ms < 0) {
        ++unanswered_;
      } else {
        waits_.push_back(ms);
        if (ms > maxMs_) {
          maxMs_ = ms;
          maxAt_ = sent - started_;
        }
      }
    }
    // Waits one interval from the last due time, not from the answer. With 100 ms, an answer after
    // 30 ms leaves the next try at 100 ms; one after 250 ms makes it due at once, and missed tries
    // are dropped.
    next = std::max(next + intervalMs / 1000.0, ProcessMeter::monotonicSeconds());
    while (!stopping && ProcessMeter::monotonicSeconds() < next) usleep(1000);
  }
}

ProbeWaits::Figures ProbeWaits::take() {
  std::vector<double> waits;
  Figures figures;
  {
    // Only the swap happens under the lock; sorting follows outside it, so the probe's thread
    // isn't held up.
    std::lock_guard lock(mutex_);
    waits.swap(waits_);
    figures.turnedAway = std::exchange(turnedAway_, 0);
    figures.unanswered = std::exchange(unanswered_, 0);
    figures.maxMs = std::exchange(maxMs_, 0);
    figures.maxAtSeconds = maxAt_;
  }
  figures.answered = int(waits.size());
  if (!waits.empty()) {
    std::sort(waits.begin(), waits.end());
    figures.p50Ms = waits[waits.size() / 2];
    // Nearest rank, less one for the index: 150 waits give ceil(148.5) - 1 = 148.
    figures.p99Ms = waits[std::min(waits.size() - 1, size_t(std::ceil(waits.size() * 0.99)) - 1)];
    figures.shareWithin100Ms =
        double(std::upper_bound(waits.begin(), waits.end(), 100.0) - waits.begin()) /
        double(waits.size());
  }
  return figures;
}
