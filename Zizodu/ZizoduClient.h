#pragma once

// The bridge's end of one exchange with the application over zizodu.sock: connect, write
// the request line, read the answer line. Blocking calls, no time-outs; a peer that has gone
// away makes a call fail, never raises SIGPIPE.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class ZizoduClient {
 public:
  // Takes ownership of an open stream socket.
  explicit ZizoduClient(int fd) : fd_(fd) {}
  ~ZizoduClient();
  ZizoduClient(ZizoduClient&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ZizoduClient& operator=(ZizoduClient&& other) noexcept;
  ZizoduClient(const ZizoduClient&) = delete;
  ZizoduClient& operator=(const ZizoduClient&) = delete;

  // A socket connected to the Unix socket at path; nothing when the path is longer than
  // ZizoduProtocol::kMaxSocketPathBytes, or no one listens there.
  static std::optional<ZizoduClient> connect(std::string_view path);

  // Writes every byte; false as soon as a write reports an error or writes nothing.
  // Empty data gives true.
  bool writeAll(std::string_view bytes);

  // The bytes up to the first newline (not included), or up to the end of the stream when
  // the peer closes first; nothing when the stream ends before the first byte. While it
  // waits, `giveUp` (when given) is asked every kGiveUpCheckMs; once it says true the read
  // ends with nothing.
  std::optional<std::string> readLine(const std::function<bool()>& giveUp = {});

  static constexpr int kGiveUpCheckMs = 200;

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};
