#include "Agents/Socket/ZizoduInbox.h"

#include "Agents/Socket/ZizoduConnection.h"
#include "Runtime/MainThread.h"

std::shared_ptr<ZizoduInbox> ZizoduInbox::create(Handler handler) {
  return std::shared_ptr<ZizoduInbox>(new ZizoduInbox(std::move(handler)));
}

void ZizoduInbox::push(std::shared_ptr<ZizoduConnection> connection) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(connection));
    if (drainPosted_) return;
    drainPosted_ = true;
  }
  postDrain();
}

void ZizoduInbox::postDrain() {
  postToMain([weak = weak_from_this()] {
    if (const auto inbox = weak.lock()) inbox->drain();
  });
}

void ZizoduInbox::drain() {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::shared_ptr<ZizoduConnection> next;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) {
        drainPosted_ = false;
        return;
      }
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    handler_(std::move(next));
    if (std::chrono::steady_clock::now() - start >= kSlice) break;
  }
  // The rest on a later turn, after what else waits: a drain posted now runs after the events
  // already posted, and after the display's events and the timers that are due.
  postDrain();
}
