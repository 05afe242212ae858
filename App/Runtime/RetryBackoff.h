#pragma once

#include <algorithm>

// The waits between attempts to reach something that is not there: `first` seconds, then
// twice the last wait, never more than `longest`, until reset() after a success. Plain value;
// any thread that owns it.
class RetryBackoff {
 public:
  RetryBackoff(double first, double longest) : first_(first), longest_(std::max(first, longest)) {}

  // The wait before the next attempt; each call counts one more failure.
  double next() {
    const double wait = next_;
    next_ = std::min(next_ * 2, longest_);
    return wait;
  }
  // The next wait starts over from the first.
  void reset() { next_ = first_; }

 private:
  double first_;
  double longest_;
  double next_ = first_;
};
