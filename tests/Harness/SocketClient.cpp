/*
 * Carries one conversation over a blocking Unix stream socket: connect, send, then collect the
 * reply until the peer closes. The methods share one descriptor, which is -1 while there is none
 * and is released on reconnecting and on destruction.
 */
#include "SocketClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

SocketClient::~SocketClient() { close(); }

bool SocketClient::connectTo(const std::string& path) {
  close();
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as the field is refused too, which leaves room for the terminating zero that
  // the zeroed struct supplies.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool SocketClient::send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // With MSG_NOSIGNAL a vanished peer shows up as an error here; otherwise SIGPIPE would end the
    // test process.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

std::optional<std::string> SocketClient::readToEnd(int timeoutMs) {
  std::string out;
  // One deadline covers the whole reply, so a peer that sends slowly cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[65536];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    // A poll that timed out or was interrupted by a signal goes round again, and the check above
    // ends the loop.
    if (poll(&p, 1, int(left.count())) <= 0) continue;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return out;  // end of stream, or reset by the peer
    out.append(buffer, size_t(n));
  }
}

void SocketClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
