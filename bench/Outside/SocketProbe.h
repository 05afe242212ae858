#pragma once

// A harmless request to the application's socket every `intervalMs`, from a thread of its own,
// while something else is done to the application: how long each waited for its answer. Each
// is a Notification of one probe session, asking for an answer, which the application gives
// once its main thread has handled it; so a probe also waits out any stall of that thread. The
// next probe is sent on schedule, or at once when one took longer than the interval.
#include <atomic>
#include <string>
#include <thread>

#include "ProbeWaits.h"

class SocketProbe {
 public:
  // `turnedAway`: closed without an answer within 100 ms, so the bridge falls back;
  // `unanswered`: no connection, closed late without an answer, or 5 s passed.
  using Result = ProbeWaits::Figures;

  // `ofASession` false: the notification names no session, which the main thread answers just
  // the same but which makes none, so that the probe leaves nothing on the island (a session's
  // notification opens it).
  SocketProbe(std::string socketPath, int intervalMs, bool ofASession = true);
  ~SocketProbe();
  SocketProbe(const SocketProbe&) = delete;
  SocketProbe& operator=(const SocketProbe&) = delete;

  // The figures since the start or the last call.
  Result take();

 private:
  // Milliseconds until the answer, or ProbeWaits::kTurnedAway or kUnanswered.
  double once();

  const std::string socketPath_;
  const bool ofASession_;
  std::atomic<bool> stopping_{false};
  ProbeWaits waits_;
  std::thread thread_;
};
