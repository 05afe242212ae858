#pragma once

// Hook events at a fixed rate, sent straight to the application's socket from this process:
// the lines the bridge would write for Claude Code's hooks (the same normalised payload and
// process context), each on a connection of its own, as each bridge run opens one. It keeps
// `sessions` sessions working at `eventsPerSecond` each: every session's prompt first, then
// PreToolUse and PostToolUse in turn, one event every 1/(sessions × rate) s on an absolute
// schedule. Sending never waits for an answer, so a slow application does not lower the rate;
// many connections can be in flight at once. With `rounds` > 0 it stops after that many
// events per session (the prompt being the first round).
//
// Each line asks for an answer (the bridge asks only for permission requests), which the
// application gives once its main thread has handled the event: the round trip runs from the
// line's write to that answer, so it includes the socket's queue, the hand-over to the main
// thread and the store's handling of the event. One thread of its own; nothing here throws.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SocketLoad {
 public:
  struct Result {
    int answered = 0;
    int failed = 0;  // no connection, a short write, or the stream ended without an answer
    double sentPerSecond = 0;
    double eventsPerSecond = 0;  // answered per second
    double p50Ms = 0;
    double p99Ms = 0;
    double maxLateMs = 0;  // the latest a line was written after its time on the schedule
  };

  SocketLoad(std::string socketPath, int sessions, double eventsPerSecond, int rounds = 0);
  ~SocketLoad();
  SocketLoad(const SocketLoad&) = delete;
  SocketLoad& operator=(const SocketLoad&) = delete;

  // The figures since the last call.
  Result take();
  // Lines written and not yet answered nor given up.
  int unanswered() const { return inFlight_.load(); }
  // Whether every event of a limited load has been written and answered or given up.
  bool finished() const { return done_.load() && inFlight_.load() == 0; }

 private:
  void run();

  const std::string socketPath_;
  const int sessions_;
  const double interval_;  // seconds between two events, all sessions together
  const long long limit_;  // events in all; 0 for no end
  int wakeFd_ = -1;        // eventfd that ends run()
  std::thread thread_;
  std::atomic<int> inFlight_{0};
  std::atomic<bool> done_{false};  // the limit's last event is written

  std::mutex mutex_;  // guards the figures below
  std::vector<double> roundTrips_;
  int failed_ = 0;
  int sent_ = 0;
  double maxLate_ = 0;
  double since_;
};
