#pragma once

// Asks a window of the application whether it is alive every `intervalMs`, as a window manager
// does (_NET_WM_PING), from an X connection and a thread of its own: the application answers
// on its main thread, so each wait is how long that thread was busy with something else. It
// times the main thread even while the socket turns every client away. The next ping goes on
// schedule, or at once when one took longer than the interval.
//
// The answer goes to the root window for the window manager alone, so the probe takes that part
// on the bench's server, which runs none: it maps and places windows as they ask.
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PingProbe {
 public:
  struct Result {
    int answered = 0;
    int unanswered = 0;       // no answer within 5 s
    double maxMs = 0;         // the longest wait for an answer
    double maxAtSeconds = 0;  // when the longest one was sent, from the probe's start
    double p99Ms = 0;
  };

  PingProbe(const std::string& display, uint32_t window, int intervalMs);
  ~PingProbe();
  PingProbe(const PingProbe&) = delete;
  PingProbe& operator=(const PingProbe&) = delete;

  // False when the server is unreachable or another client manages its windows.
  bool isRunning() const { return thread_.joinable(); }
  // The figures since the start or the last call.
  Result take();

 private:
  void run();
  // Milliseconds until the answer to ping `serial`; -1 when none came.
  double once(uint32_t serial);
  // Grants a request that a window manager would: a map or a change of place or size.
  void grant(const xcb_generic_event_t* event);

  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  uint32_t window_ = 0;
  uint32_t protocols_ = 0;  // WM_PROTOCOLS
  uint32_t ping_ = 0;       // _NET_WM_PING
  const int intervalMs_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  double started_ = 0;

  std::mutex mutex_;  // guards the figures below
  std::vector<double> waits_;
  int unanswered_ = 0;
  double maxMs_ = 0;
  double maxAt_ = 0;
};
