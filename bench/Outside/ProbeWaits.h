#pragma once

// What a probe saw, kept from the probe's own thread and taken from another: how long each
// answer took, and how many never came or were turned away.
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class ProbeWaits {
 public:
  // What a probe's one try gives instead of the milliseconds its answer took.
  static constexpr double kTurnedAway = -1;  // closed at once, without an answer
  static constexpr double kUnanswered = -2;  // no answer in time, or no connection

  struct Figures {
    int answered = 0;
    int turnedAway = 0;
    int unanswered = 0;
    double maxMs = 0;         // the longest wait for an answer
    double maxAtSeconds = 0;  // when the longest one was sent, from `started`
    double p50Ms = 0;
    double p99Ms = 0;
    double shareWithin100Ms = 0;  // of the answers, from 0 to 1
  };

  explicit ProbeWaits(double started) : started_(started) {}

  // Calls `once` every `intervalMs`, or at once when one took longer, until `stopping`, and
  // keeps what each gave.
  void repeat(int intervalMs, const std::atomic<bool>& stopping,
              const std::function<double()>& once);

  // The figures since the start or the last call.
  Figures take();

 private:
  const double started_;
  std::mutex mutex_;  // guards the figures below
  std::vector<double> waits_;
  int turnedAway_ = 0;
  int unanswered_ = 0;
  double maxMs_ = 0;
  double maxAt_ = 0;
};
