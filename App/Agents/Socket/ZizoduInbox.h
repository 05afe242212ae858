#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class ZizoduConnection;

// The requests read on the server's queue wait here for the main thread, which takes them in
// the order they came, at most a frame's worth (kSlice) per turn of its event loop: a burst (a
// thousand agents asking at once) never holds the island's frames, the display's events or
// anything else the main thread does for longer than one slice. A shorter slice would leave
// the burst only a small share of the main thread while the island animates, and make the
// requests at its end wait longer.
//
// push() from any thread; the handler runs on the main thread. Requests still waiting when
// the inbox goes are dropped with it, which closes their connections unanswered.
class ZizoduInbox : public std::enable_shared_from_this<ZizoduInbox> {
 public:
  using Handler = std::function<void(std::shared_ptr<ZizoduConnection>)>;

  static constexpr std::chrono::milliseconds kSlice{16};

  static std::shared_ptr<ZizoduInbox> create(Handler handler);

  void push(std::shared_ptr<ZizoduConnection> connection);

 private:
  explicit ZizoduInbox(Handler handler) : handler_(std::move(handler)) {}
  void postDrain();
  void drain();  // main thread

  const Handler handler_;
  std::mutex mutex_;  // guards the two below
  std::deque<std::shared_ptr<ZizoduConnection>> waiting_;
  bool drainPosted_ = false;
};
