#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class SerialQueue;

// Finishes writing answers that did not fit in a connection's socket at once, on the server's
// queue, as each bridge reads: the main thread never waits for a peer to take its answer.
// An answer not taken within the deadline is dropped with its connection (a bridge that reads
// gets a line without its end, which it treats as no answer).
//
// One instance serves every connection of a queue; its descriptors (an epoll set of the
// sockets being written, watched by the queue, and a timer) are made on first use.
class ZizoduReplyDrain : public std::enable_shared_from_this<ZizoduReplyDrain> {
 public:
  static constexpr std::chrono::milliseconds kDeadline{3000};

  explicit ZizoduReplyDrain(std::shared_ptr<SerialQueue> queue);
  ~ZizoduReplyDrain();
  ZizoduReplyDrain(const ZizoduReplyDrain&) = delete;
  ZizoduReplyDrain& operator=(const ZizoduReplyDrain&) = delete;

  // Writes `bytes` to the non-blocking socket `fd` as it takes them, then calls `done` (which
  // closes it). Queue only; the caller no longer watches `fd` for reading.
  void write(int fd, std::string bytes, std::function<void()> done);

  // Answers still being written. Queue only.
  size_t pending() const { return writing_.size(); }

 private:
  struct Writing {
    std::string bytes;
    size_t sent = 0;
    std::function<void()> done;
    uint64_t serial = 0;
  };
  struct Deadline {
    std::chrono::steady_clock::time_point at;
    int fd = -1;
    uint64_t serial = 0;
  };

  bool open();
  void writeReady();
  // Sends what the socket takes; true once the answer is written or cannot be.
  bool sendSome(int fd, Writing& writing);
  void finish(int fd);
  void expire();
  void armTimer();

  const std::shared_ptr<SerialQueue> queue_;
  int epollFd_ = -1;
  int timerFd_ = -1;
  std::unordered_map<int, Writing> writing_;
  std::deque<Deadline> deadlines_;  // in order of handing over, so in order of expiry
  uint64_t nextSerial_ = 0;
};
