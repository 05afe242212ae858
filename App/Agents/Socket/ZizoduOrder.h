#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/ZizoduProtocol.h"

// Keeps the requests of one session in the order their lines arrived, however long each takes
// to decode and read. A line of megabytes is decoded and read apart while the small lines after
// it are handled at once; an event that overtook an earlier one of its session would undo it
// (the prompt before a permission request, handled after it, would withdraw the request).
//
// The server gives every complete line a place, in the order the lines arrived (arrive()),
// with its key once it is known: the agent and the session the event names (keyOf(),
// peekKey()). The main thread hands each request over through its place
// (ZizoduPlace::whenDue()), which runs it once no earlier place still waiting has the same key
// or a key not known yet. Requests of other sessions pass one another, so a large event holds
// up only the events of its own session, and, while its key is still being read, the requests
// behind it.
class ZizoduPlace;

class ZizoduOrder : public std::enable_shared_from_this<ZizoduOrder> {
 public:
  using Place = ZizoduPlace;

  // At most this long of the main thread per turn for requests let go together.
  static constexpr std::chrono::milliseconds kSlice{16};

  static std::shared_ptr<ZizoduOrder> create();

  // The place of the line that arrived now, behind every place given before; with its key when
  // known, or else every later place waits until it is learnt or the place is left. Any thread;
  // the server calls it on its queue, in the order the lines arrived.
  std::shared_ptr<Place> arrive(std::optional<std::string> key = std::nullopt);

  // Lets go of every request still waiting for its turn, unrun (their connections close
  // unanswered). Any thread; for a server that stops.
  void clear();

  // The agent's raw value, a colon and the payload's top-level "session_id" string as written
  // (escapes and all); the raw value alone for an event that names no session. Reads only the
  // payload's top level, stepping over its long strings, so a payload of megabytes costs little.
  static std::string keyOf(AgentKind agent, std::string_view payload);

  // The same key read from a request line before it is decoded, from the payload's first
  // 48 KiB at most: the bridge writes "session_id" before the tool's input (a plan's text
  // among it), so the key of a line of megabytes is mostly known at once. Nothing when the
  // session comes later (after a long prompt) or the line is not laid out as the bridge writes
  // it; the key is then known once the line is decoded. Where both give a key they agree, for
  // every payload that names its session once.
  static std::optional<std::string> peekKey(std::string_view line);

 private:
  struct Waiting {
    std::optional<std::string> key;
    std::function<void()> run;  // set once the main thread hands the request over
  };

  friend class ZizoduPlace;

  ZizoduOrder() = default;
  void learn(uint64_t number, std::string key);
  void hold(uint64_t number, std::function<void()> run);
  void leave(uint64_t number);
  void postRelease();
  void release();  // main thread
  // The first request whose turn has come, taken out; nothing when none. mutex_ held.
  std::function<void()> takeDue();

  std::mutex mutex_;  // guards the three below
  std::map<uint64_t, Waiting> waiting_;  // by arrival
  uint64_t next_ = 0;
  bool releasePosted_ = false;
};

// One line's place in the order. Leaving it (releasing the last reference before the request
// was run: the request was dropped, or never decoded) lets the places behind it go.
class ZizoduPlace {
 public:
  ~ZizoduPlace();
  ZizoduPlace(const ZizoduPlace&) = delete;
  ZizoduPlace& operator=(const ZizoduPlace&) = delete;

  // The key, once read. Any thread.
  void learn(std::string key);

  // Runs `run` on the main thread when the request's turn has come: at once, before returning,
  // when it has already; else on a later turn of the main thread's event loop. Called once, on
  // the main thread. `run` is dropped unrun when the order is cleared first.
  void whenDue(std::function<void()> run);

 private:
  friend class ZizoduOrder;
  ZizoduPlace(std::shared_ptr<ZizoduOrder> order, uint64_t number)
      : order_(std::move(order)), number_(number) {}

  const std::shared_ptr<ZizoduOrder> order_;
  const uint64_t number_;
};
