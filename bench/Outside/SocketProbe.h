#pragma once

// A harmless request to the application's socket every `intervalMs`, from a thread of its own,
// while something else is done to the application: how long each waited for its answer. Each
// is a Notification of one probe session, asking for an answer, which the application gives
// once its main thread has handled it; so a probe also waits out any stall of that thread. The
// next probe is sent on schedule, or at once when one took longer than the interval.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SocketProbe {
 public:
  struct Result {
    int answered = 0;
    int turnedAway = 0;   // closed without an answer within 100 ms: the bridge falls back
    int unanswered = 0;   // no connection, closed late without an answer, or 5 s passed
    double maxMs = 0;     // the longest wait for an answer
    double maxAtSeconds = 0;  // when the longest one was sent, from the probe's start
    double p99Ms = 0;
  };

  SocketProbe(std::string socketPath, int intervalMs);
  ~SocketProbe();
  SocketProbe(const SocketProbe&) = delete;
  SocketProbe& operator=(const SocketProbe&) = delete;

  // The figures since the start or the last call.
  Result take();

 private:
  void run();
  // Milliseconds until the answer; -1 when turned away, -2 when unanswered.
  double once();

  const std::string socketPath_;
  const int intervalMs_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  const double started_;

  std::mutex mutex_;  // guards the figures below
  std::vector<double> waits_;
  int turnedAway_ = 0;
  int unanswered_ = 0;
  double maxMs_ = 0;
  double maxAt_ = 0;
};
