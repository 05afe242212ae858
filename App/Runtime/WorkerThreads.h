#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

// Threads of the application's own that are not serial queues (a sound server connection's
// loop, the calendar store's GLib loop, a key grab's reader). Quitting ends them all once the
// event loop is over, before main() returns and the static objects they use are destroyed.
//
// Each owner registers, when it starts its thread, how to end and join it; that `end` leaves
// the owner safe to use and to destroy later, and must not wait on the main thread. Any thread.
namespace WorkerThreads {

namespace Detail {

struct Registry {
  std::mutex mutex;
  std::map<uint64_t, std::function<void()>> ends;  // guarded by mutex
  uint64_t lastKey = 0;                            // guarded by mutex
  bool ending = false;                             // guarded by mutex
};

// Never destroyed: owners may still forget their threads during static destruction.
inline Registry& registry() {
  static auto* instance = new Registry;
  return *instance;
}

}  // namespace Detail

// Registers `end`; the key for forget(). 0 once quitting has begun: the caller then starts
// no thread.
inline uint64_t add(std::function<void()> end) {
  Detail::Registry& r = Detail::registry();
  const std::lock_guard lock(r.mutex);
  if (r.ending) return 0;
  r.ends.emplace(++r.lastKey, std::move(end));
  return r.lastKey;
}

// Drops a registration, from the owner ending its thread itself (its destructor).
inline void forget(uint64_t key) {
  Detail::Registry& r = Detail::registry();
  const std::lock_guard lock(r.mutex);
  r.ends.erase(key);
}

// Runs every registered `end`, newest first. Main thread, after the event loop; for good.
inline void endAll() {
  Detail::Registry& r = Detail::registry();
  std::map<uint64_t, std::function<void()>> ends;
  {
    const std::lock_guard lock(r.mutex);
    r.ending = true;
    ends = std::exchange(r.ends, {});
  }
  // Without the lock: an `end` forgets its own key.
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) it->second();
}

}  // namespace WorkerThreads
