#include "Zizodu/ZizoduClient.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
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
    lastProgress_ = other.lastProgress_;
    other.fd_ = -1;
  }
  return *this;
}

std::optional<ZizoduClient> ZizoduClient::connect(std::string_view path) {
  // Both programs keep to the shorter macOS limit so that a path works on either.
  if (path.size() > ZizoduProtocol::kMaxSocketPathBytes) return std::nullopt;
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const auto started = Clock::now();
  // Not blocking: a listener whose queue of connections is full is tried again a few times
  // below rather than waited on without a bound.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  ZizoduClient client(fd);
  client.lastProgress_ = started;
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  const auto giveUpAt = started + std::chrono::milliseconds(kFullQueueWaitMs);
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    if (errno == EINTR) continue;
    // No socket, or no one listening on it: the application is not running. A full queue is
    // a burst of hooks that the application is still taking in, or an application that is
    // stopped; it is tried again every few milliseconds until kFullQueueWaitMs have passed.
    if (errno != EAGAIN || Clock::now() >= giveUpAt) return std::nullopt;
    timespec pause{0, kFullQueueRetryMs * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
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
    // Counted from the last sign of the application reading, at first from the start of
    // connecting: an application that is stopped holds the hook kStallMs in all.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        lastProgress_ + std::chrono::milliseconds(kStallMs) - Clock::now());
    pollfd watched{fd_, POLLOUT, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready > 0) {
      lastProgress_ = Clock::now();
      return true;
    }
    if (ready < 0 && errno != EINTR) return false;
    if (ready < 0) continue;
    // A line longer than the socket holds is written only as the application reads it: one
    // that still reads is waited for, one that read nothing in all that time is not.
    const int now = unread();
    if (now < 0 || before < 0 || now >= before) return false;
    before = now;
    lastProgress_ = Clock::now();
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
