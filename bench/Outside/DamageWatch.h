#pragma once

// Watches every top-level window of an X server from a connection of its own, as a
// compositor would: each window made on the root gets a Damage object (XDamage, reported
// once per non-empty damage and then cleared), and its size changes and maps are noted. A
// thread of its own reads the events and stamps them with the monotonic clock on arrival;
// readers on other threads get copies. A frame is a burst of damage to one window: reports
// less than kBurstMs apart belong to the same frame.
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DamageWatch {
 public:
  static constexpr double kBurstMs = 3.0;

  struct Event {
    enum class Kind { damage, resize, map, unmap };
    Kind kind;
    double seconds;  // monotonic
    uint32_t window;
    int width;
    int height;
  };

  struct Frames {
    int count = 0;
    double perSecond = 0;
    double maxGapMs = 0;  // between two frames within the span (0 with fewer than 2)
  };

  // Connects to `display`; isRunning() is false when the server or XDamage is missing.
  explicit DamageWatch(const std::string& display);
  ~DamageWatch();
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;

  bool isRunning() const { return running_; }

  // Top-level windows made since the watch started whose _NET_WM_PID is `pid` and whose
  // WM_NAME is `name`, newest last.
  std::vector<uint32_t> windows(uint32_t pid, const std::string& name) const;
  // The window's size now, from the last resize seen (0 × 0 when unknown).
  std::pair<int, int> size(uint32_t window) const;

  // Frames of `window` in [from, to].
  Frames frames(uint32_t window, double from, double to) const;
  // When `window` was first damaged after `from` while at least `minHeight` tall; -1 if not
  // yet.
  double firstDamage(uint32_t window, double from, int minHeight = 0) const;
  // When any window of `pid` named `name` was first damaged after `from`; -1 if not yet.
  double firstDamageOf(uint32_t pid, const std::string& name, double from) const;

 private:
  void run();
  // A property of `window` (WM_NAME when `atom` is null) of `type`; empty when unset.
  std::string property(uint32_t window, const char* atom, uint32_t type) const;

  xcb_connection_t* connection_ = nullptr;
  uint8_t damageEvent_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::vector<uint32_t> created_;
};
