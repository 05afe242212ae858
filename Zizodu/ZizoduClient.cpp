#include "Zizodu/ZizoduClient.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "Shared/ZizoduProtocol.h"

ZizoduClient::~ZizoduClient() {
  if (fd_ >= 0) ::close(fd_);
}

ZizoduClient& ZizoduClient::operator=(ZizoduClient&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::optional<ZizoduClient> ZizoduClient::connect(std::string_view path) {
  // Both programs keep to the shorter macOS limit so that a path works on either.
  if (path.size() > ZizoduProtocol::kMaxSocketPathBytes) return std::nullopt;
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  // Not blocking: a listener whose queue of connections is full (an application that is
  // stopped or hung) refuses at once instead of keeping the agent waiting.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  ZizoduClient client(fd);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return std::nullopt;
  return client;
}

bool ZizoduClient::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: an application that closed its end must not end the bridge.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || !waitForRoom()) return false;
  }
  return true;
}

bool ZizoduClient::waitForRoom() {
  // Bytes written and not yet read by the application.
  const auto unread = [this] {
    int count = -1;
    return ::ioctl(fd_, SIOCOUTQ, &count) == 0 ? count : -1;
  };
  int before = unread();
  while (true) {
    pollfd watched{fd_, POLLOUT, 0};
    const int ready = ::poll(&watched, 1, kStallMs);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    if (ready < 0) continue;
    // A line longer than the socket holds is written only as the application reads it: one
    // that still reads is waited for, one that read nothing in all that time is not.
    const int now = unread();
    if (now < 0 || before < 0 || now >= before) return false;
    before = now;
  }
}

std::optional<std::string> ZizoduClient::readLine(const std::function<bool()>& giveUp) {
  // The answer is the last thing on this connection, so reading past its newline loses
  // nothing; whole chunks save a system call per byte.
  std::string line;
  char buffer[4096];
  bool readAny = false;
  while (true) {
    pollfd watched{fd_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, giveUp ? kGiveUpCheckMs : -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      if (giveUp && ready == 0 && giveUp()) return std::nullopt;
      continue;
    }
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) break;
    readAny = true;
    const std::string_view chunk(buffer, static_cast<size_t>(got));
    if (const size_t newline = chunk.find('\n'); newline != std::string_view::npos) {
      line.append(chunk.substr(0, newline));
      return line;
    }
    line.append(chunk);
  }
  if (!readAny) return std::nullopt;
  return line;
}
