#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

typedef struct _GCancellable GCancellable;

// Bounds the blocking D-Bus calls of the calendar store's thread. A stopped (SIGSTOP'd) or
// stuck service keeps its bus name and never answers; the bus would give up on a call only
// after its 25 s default, and a fetch makes one call per calendar. Each call gets a
// cancellable from here instead, which a watch thread cancels once the call's time is up.
//
// One call at a time: the store's thread makes its calls one after another.
class EdsCallWatch {
 public:
  EdsCallWatch();
  ~EdsCallWatch();
  EdsCallWatch(const EdsCallWatch&) = delete;
  EdsCallWatch& operator=(const EdsCallWatch&) = delete;

  // A cancellable for the next call, cancelled `limit` from now unless the deadline has
  // ended first, and at once when `ending` (optional) is or gets cancelled: quitting ends a
  // call without waiting out its time. Destroying it ends the watch on it.
  class Deadline {
   public:
    Deadline(EdsCallWatch& watch, std::chrono::milliseconds limit, GCancellable* ending = nullptr);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    GCancellable* cancellable() const { return cancellable_; }
    // The time ran out and the call was cancelled.
    bool expired() const;

   private:
    EdsCallWatch& watch_;
    GCancellable* cancellable_;
    GCancellable* ending_;
    unsigned long endingHandler_ = 0;
  };

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  GCancellable* armed_ = nullptr;  // owned while armed
  std::chrono::steady_clock::time_point deadline_;
  bool quit_ = false;
  std::thread thread_;
};
