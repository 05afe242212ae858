/*
 * Tests a bus by walking the address's entries, connecting to one and speaking just enough of the
 * D-Bus protocol to draw a reply. check() computes one absolute deadline and hands it down, so
 * time spent connecting is taken from the handshake. The sockets are non-blocking: sends and reads
 * are tried first, and waitFor() polls only once the kernel says it would block. The first entry
 * that connects settles the answer; failed entries lead on to the next one.
 */
#include "Platform/MessageBusHandshake.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>

namespace MessageBusHandshake {
namespace {

using Clock = std::chrono::steady_clock;

// The longest line the bus sends during authentication is a GUID or a mechanism list.
constexpr size_t kMaxAuthLine = 512;

// Sole owner of a connected descriptor, so each early return in handshake() closes it. Not
// copyable, as two owners would close the same number twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits until `fd` is ready for `events` or the deadline has passed; false on the deadline.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  while (true) {
    // Worked out afresh on each pass, so a poll cut short by a signal does not restart the full
    // wait. The cast drops fractions: with 0.9 ms left this is 0 and counts as the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{fd, events, 0};
    const int result = ::poll(&ready, 1, int(left));
    // Errors and hang-ups also make poll() return a positive count; the caller's next socket call
    // finds out which it was.
    if (result > 0) return true;
    if (result < 0 && errno != EINTR) return false;
  }
}

// Writes all of `bytes`; false when the deadline passed first or the bus hung up.
bool sendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // May take only part of the bytes, hence the running count. Without MSG_NOSIGNAL, a bus that
    // hung up would raise SIGPIPE, which by default ends the process.
    const ssize_t written = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (written > 0) {
      sent += size_t(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

enum class Read { data, closed, timedOut };

// Reads what the bus sends next, appending it to `into`.
Read receive(int fd, std::string& into, Clock::time_point deadline) {
  while (true) {
    char buffer[256];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      into.append(buffer, size_t(got));
      return Read::data;
    }
    // An orderly close and a hard socket error both read as closed; only the deadline gives
    // timedOut.
    if (got == 0) return Read::closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Read::closed;
    if (!waitFor(fd, POLLIN, deadline)) return Read::timedOut;
  }
}

// "transport:key=value,key=value" with %-escaped values.
struct Entry {
  std::string transport;
  std::map<std::string, std::string> keys;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(const std::string& value) {
  std::string plain;
  for (size_t at = 0; at < value.size(); ++at) {
    // "%2f" becomes 2 * 16 + 15 = 47, a slash. An escape that is cut short or has a non-hex digit
    // is kept as it stands.
    if (value[at] == '%' && at + 2 < value.size()) {
      const int high = hexDigit(value[at + 1]);
      const int low = hexDigit(value[at + 2]);
      if (high >= 0 && low >= 0) {
        plain.push_back(char(high * 16 + low));
        at += 2;
        continue;
      }
    }
    plain.push_back(value[at]);
  }
  return plain;
}

// "unix:path=/run/bus,guid=ab" gives transport "unix" and two keys. A missing colon or a pair
// without "=" rejects the whole entry, while nothing after the colon gives an entry without keys.
// A repeated key keeps its last value.
std::optional<Entry> parse(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  Entry entry{text.substr(0, colon), {}};
  size_t at = colon + 1;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    const size_t equals = pair.find('=');
    if (equals == std::string::npos) return std::nullopt;
    entry.keys[pair.substr(0, equals)] = unescape(pair.substr(equals + 1));
    at = end + 1;
  }
  return entry;
}

// Connects without blocking past the deadline. -1 when nothing listens (or on the deadline
// for a tcp connect, which the libraries would meet too).
int connectTo(const sockaddr* address, socklen_t length, int family, Clock::time_point deadline,
              bool* backlogFull) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, address, length) == 0) return fd;
  // A local socket whose listener takes no connections any more: the bus is stuck.
  if (errno == EAGAIN && family == AF_UNIX) *backlogFull = true;
  if (errno == EINPROGRESS && waitFor(fd, POLLOUT, deadline)) {
    // Being writable means only that the connection attempt has ended; SO_ERROR tells whether it
    // succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return fd;
  }
  ::close(fd);
  return -1;
}

// A connected socket for the entry, -1 when it cannot be had; nullopt for a form not tried.
std::optional<int> connectEntry(const Entry& entry, Clock::time_point deadline, bool* backlogFull) {
  if (entry.transport == "unix") {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string name;
    size_t offset = 0;
    if (auto path = entry.keys.find("path"); path != entry.keys.end()) {
      name = path->second;
    } else if (auto abstract = entry.keys.find("abstract"); abstract != entry.keys.end()) {
      name = abstract->second;
      offset = 1;  // the abstract namespace starts with a nul byte
    } else {
      // A unix entry with neither key is a form not tried, which is different from a failed
      // connection.
      return std::nullopt;
    }
    if (name.empty() || offset + name.size() > sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    // For a path the length counts the closing nul, for an abstract name the leading one:
    // "/run/bus" gives 2 + 8 + 1 and an abstract name of eight bytes 2 + 1 + 8. Each counted byte
    // is part of an abstract name, so an extra nul there would address another socket. The zeroed
    // struct supplies both nuls.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + name.size() +
                                  (offset ? 0 : 1));
    return connectTo(reinterpret_cast<const sockaddr*>(&address), length, AF_UNIX, deadline,
                     backlogFull);
  }
  if (entry.transport == "tcp") {
    const auto host = entry.keys.find("host");
    const auto port = entry.keys.find("port");
    if (port == entry.keys.end()) return -1;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    // Without this key the family stays unspecified and the look-up may return both IPv4 and IPv6
    // addresses.
    if (auto family = entry.keys.find("family"); family != entry.keys.end()) {
      hints.ai_family = family->second == "ipv6" ? AF_INET6 : AF_INET;
    }
    addrinfo* found = nullptr;
    const char* hostName = host != entry.keys.end() ? host->second.c_str() : "localhost";
    if (::getaddrinfo(hostName, port->second.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    // Stops at the first address that connects. The list must live until then, as connectTo()
    // reads the addresses inside it.
    for (addrinfo* at = found; at && fd < 0; at = at->ai_next) {
      fd = connectTo(at->ai_addr, at->ai_addrlen, at->ai_family, deadline, backlogFull);
    }
    ::freeaddrinfo(found);
    return fd;
  }
  return std::nullopt;
}

// Low byte first, to match the 'l' at the start of the message: 1 becomes 01 00 00 00.
void append32(std::string& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(char((value >> shift) & 0xff));
}

void padTo(std::string& bytes, size_t alignment) {
  while (bytes.size() % alignment) bytes.push_back('\0');
}

// The bus's Hello call: a little-endian method call without a body.
std::string helloMessage() {
  std::string message{'l', 1, 0, 1};  // endianness, method call, no flags, protocol 1
  append32(message, 0);               // body length
  append32(message, 1);               // serial
  const size_t lengthAt = message.size();
  append32(message, 0);  // header fields' length, set below
  const size_t fieldsStart = message.size();
  const auto field = [&message](char code, char type, const std::string& value) {
    // Each field starts on a multiple of 8 from the message start, so the padding between fields
    // counts towards their length.
    padTo(message, 8);
    message += {code, 1, type, '\0'};
    append32(message, uint32_t(value.size()));
    message += value;
    message.push_back('\0');
  };
  field(1, 'o', "/org/freedesktop/DBus");  // path
  field(2, 's', "org.freedesktop.DBus");   // interface
  field(3, 's', "Hello");                  // member
  field(6, 's', "org.freedesktop.DBus");   // destination
  // Taken before the final padding, which the length must leave out: the fields run from byte 16
  // to 125, giving 109, and the padding then brings the message to 128 bytes.
  const auto fieldsLength = uint32_t(message.size() - fieldsStart);
  for (int i = 0; i < 4; ++i) message[lengthAt + i] = char((fieldsLength >> (8 * i)) & 0xff);
  padTo(message, 8);
  return message;
}

// Turns each byte into two digits, so user id "1000" becomes "31303030". The unsigned char keeps
// bytes above 127 from giving a negative index.
std::string hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0xf]);
  }
  return out;
}

Answer handshake(int fd, Clock::time_point deadline) {
  // The protocol wants a single nul byte before the first command.
  const std::string auth =
      std::string(1, '\0') + "AUTH EXTERNAL " + hex(std::to_string(::geteuid())) + "\r\n";
  if (!sendAll(fd, auth, deadline)) return Answer::silent;
  std::string line;
  // One read may bring only part of the line, so pieces are gathered until the line end. Overlong
  // input also shows that something is alive there.
  while (line.find("\r\n") == std::string::npos) {
    switch (receive(fd, line, deadline)) {
      case Read::data:
        if (line.size() > kMaxAuthLine) return Answer::answered;
        break;
      case Read::closed:
        return Answer::answered;  // it refused us at once
      case Read::timedOut:
        return Answer::silent;
    }
  }
  // REJECTED or ERROR: alive, and the libraries will try their other ways on it.
  if (line.compare(0, 3, "OK ") != 0) return Answer::answered;
  // After BEGIN the stream carries binary messages, so Hello can follow in the same write.
  if (!sendAll(fd, "BEGIN\r\n" + helloMessage(), deadline)) return Answer::silent;
  std::string reply;
  // Any bytes will do; the reply is not parsed.
  switch (receive(fd, reply, deadline)) {
    case Read::data:
    case Read::closed:
      return Answer::answered;
    case Read::timedOut:
      break;
  }
  return Answer::silent;
}

}  // namespace

Answer check(const std::string& address, std::chrono::milliseconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  size_t at = 0;
  // The last entry sets the position to size + 1, which ends the loop. An empty address yields one
  // empty entry and so ends as unreachable.
  while (at <= address.size()) {
    size_t end = address.find(';', at);
    if (end == std::string::npos) end = address.size();
    const std::string text = address.substr(at, end - at);
    at = end + 1;
    if (text.empty()) continue;
    const std::optional<Entry> entry = parse(text);
    if (!entry) continue;
    bool backlogFull = false;
    const std::optional<int> fd = connectEntry(*entry, deadline, &backlogFull);
    // Ends the whole check: later entries are not tried, because this one might still work for the
    // libraries.
    if (!fd) return Answer::unchecked;
    // Comes before the descriptor test, since a full backlog also gives -1 and would otherwise
    // pass for an entry where nothing listens.
    if (backlogFull) return Answer::silent;
    if (*fd < 0) continue;
    const Socket socket(*fd);
    return handshake(socket.fd(), deadline);
  }
  return Answer::unreachable;
}

}  // namespace MessageBusHandshake
