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
#include <string>
#include <thread>

#include "ProbeWaits.h"

class PingProbe {
 public:
  // `unanswered`: no answer within 5 s; none is turned away.
  using Result = ProbeWaits::Figures;

  PingProbe(const std::string& display, uint32_t window, int intervalMs);
  ~PingProbe();
  PingProbe(const PingProbe&) = delete;
  PingProbe& operator=(const PingProbe&) = delete;

  // False when the server is unreachable or another client manages its windows.
  bool isRunning() const { return thread_.joinable(); }
  // The figures since the start or the last call.
  Result take();

 private:
  // Milliseconds until the answer to ping `serial`, or ProbeWaits::kUnanswered.
  double once(uint32_t serial);
  // Grants a request that a window manager would: a map or a change of place or size.
  void grant(const xcb_generic_event_t* event);

  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  uint32_t window_ = 0;
  uint32_t protocols_ = 0;  // WM_PROTOCOLS
  uint32_t ping_ = 0;       // _NET_WM_PING
  std::atomic<bool> stopping_{false};
  ProbeWaits waits_;
  std::thread thread_;
};
