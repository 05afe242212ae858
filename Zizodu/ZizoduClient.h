#pragma once

// The bridge's end of one exchange with the application over zizodu.sock: connect, write
// the request line, read the answer line. An application that is stopped or hung holds up no
// agent for long: connecting waits a bounded time to be let in, and writing gives up once the
// application takes nothing more. Reading the answer has no time-out. A peer that has gone
// away makes a call fail, never raises SIGPIPE.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class ZizoduClient {
 public:
  // Takes ownership of an open stream socket that does not block.
  explicit ZizoduClient(int fd) : fd_(fd) {}
  ~ZizoduClient();
  ZizoduClient(ZizoduClient&& other) noexcept
      : fd_(other.fd_), lastProgress_(other.lastProgress_) {
    other.fd_ = -1;
  }
  ZizoduClient& operator=(ZizoduClient&& other) noexcept;
  ZizoduClient(const ZizoduClient&) = delete;
  ZizoduClient& operator=(const ZizoduClient&) = delete;

  // A socket connected to the Unix socket at path; nothing when the path is longer than
  // ZizoduProtocol::kMaxSocketPathBytes or no one listens there (at once), or when the
  // listener's queue of connections stays full for kFullQueueWaitMs.
  static std::optional<ZizoduClient> connect(std::string_view path);

  // Writes every byte; false as soon as a write reports an error or writes nothing, or once
  // the application has taken none of the bytes waiting in the socket for kStallMs, counted
  // at first from the start of connect(). Empty data gives true.
  bool writeAll(std::string_view bytes);

  // The bytes up to the first newline (not included), or up to the end of the stream when
  // the peer closes first; nothing when the stream ends before the first byte. While it
  // waits, `giveUp` (when given) is asked every kGiveUpCheckMs; once it says true the read
  // ends with nothing.
  std::optional<std::string> readLine(const std::function<bool()>& giveUp = {});

  // How long the application may take none of the bytes waiting before the bridge gives up.
  static constexpr int kStallMs = 2000;
  // How long a full queue of connections is tried again, and how often. Several agents that
  // run tools side by side start hooks by the hundred at once, more than the queue holds
  // until the application has taken in the first; an application that is stopped keeps it
  // full, and the hook ends after this wait, well within kStallMs.
  static constexpr int kFullQueueWaitMs = 1000;
  static constexpr int kFullQueueRetryMs = 4;
  static constexpr int kGiveUpCheckMs = 200;

  int fd() const { return fd_; }

 private:
  // Waits until the socket has room again; false when the application takes nothing of
  // what waits in it for kStallMs.
  bool waitForRoom();

  using Clock = std::chrono::steady_clock;

  int fd_ = -1;
  Clock::time_point lastProgress_ = Clock::now();
};
