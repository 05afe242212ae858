/*
 * Runs a thread that cancels a blocking call once its time is up. A Deadline arms the watch with a
 * reference to its cancellable and a time, then wakes run(), which sleeps until that time or the
 * next change. The mutex guards the armed cancellable, the time and the quit flag.
 */
#include "Platform/EdsCallWatch.h"

#include <gio/gio.h>

#include <utility>

// thread_ is declared last, so the members run() uses exist before it starts.
EdsCallWatch::EdsCallWatch() : thread_([this] { run(); }) {}

EdsCallWatch::~EdsCallWatch() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (armed_) g_object_unref(std::exchange(armed_, nullptr));
}

void EdsCallWatch::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!armed_) {
      wake_.wait(lock);
      continue;
    }
    // The clock is checked again because a new Deadline may have moved deadline_ while this wait
    // was timing out.
    if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
        std::chrono::steady_clock::now() >= deadline_) {
      // Cancelling runs the call's own handlers, which only post to its context.
      g_cancellable_cancel(armed_);
      g_object_unref(std::exchange(armed_, nullptr));
    }
  }
}

EdsCallWatch::Deadline::Deadline(EdsCallWatch& watch, std::chrono::milliseconds limit,
                                 GCancellable* ending)
    : watch_(watch), cancellable_(g_cancellable_new()), ending_(ending) {
  // Runs at once when `ending` is already cancelled.
  if (ending_) {
    // The handler holds its own reference. With `ending` already cancelled the returned id is 0,
    // so the destructor has nothing to disconnect.
    endingHandler_ = g_cancellable_connect(
        ending_, G_CALLBACK(+[](GCancellable*, gpointer own) {
          g_cancellable_cancel(G_CANCELLABLE(own));
        }),
        g_object_ref(cancellable_), g_object_unref);
  }
  {
    std::lock_guard lock(watch_.mutex_);
    if (watch_.armed_) g_object_unref(watch_.armed_);
    watch_.armed_ = G_CANCELLABLE(g_object_ref(cancellable_));
    watch_.deadline_ = std::chrono::steady_clock::now() + limit;
  }
  watch_.wake_.notify_all();
}

EdsCallWatch::Deadline::~Deadline() {
  if (ending_ && endingHandler_) g_cancellable_disconnect(ending_, endingHandler_);
  {
    std::lock_guard lock(watch_.mutex_);
    // run() may already have released it on expiry, or a later Deadline replaced it.
    if (watch_.armed_ == cancellable_) g_object_unref(std::exchange(watch_.armed_, nullptr));
  }
  g_object_unref(cancellable_);
}

// Also true when `ending` was cancelled, as both cancel the same object.
bool EdsCallWatch::Deadline::expired() const {
  return g_cancellable_is_cancelled(cancellable_);
}
