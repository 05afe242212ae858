#pragma once

#include <optional>
#include <string>

// A blocking Unix-socket client for tests that play the bridge's side by hand.
class SocketClient {
 public:
  SocketClient() = default;
  ~SocketClient();
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  bool connectTo(const std::string& path);
  // Sends every byte; false when the peer is gone.
  bool send(const std::string& bytes);
  // Everything the peer sends until it closes, or nothing when it stays open past the timeout.
  std::optional<std::string> readToEnd(int timeoutMs);
  void close();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};
