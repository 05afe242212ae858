/*
 * Times one small request after another, each on its own blocking connection, from a thread that
 * ProbeWaits paces. once() sends a notification and waits for a line in reply, and its result, a
 * time or one of two negative marks, goes into waits_, which take() empties.
 */
#include "SocketProbe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "ProcessMeter.h"
#include "Shared/ZizoduProtocol.h"
#include "Zizodu/Uuid.h"

namespace {

// Milliseconds one try may last, counted from before it connects.
constexpr int kGiveUpMs = 5000;
// A try that ends without an answer sooner than this counts as turned away, later as unanswered.
constexpr double kTurnedAwayMs = 100;

}  // namespace

SocketProbe::SocketProbe(std::string socketPath, int intervalMs, bool ofASession)
    : socketPath_(std::move(socketPath)),
      ofASession_(ofASession),
      waits_(ProcessMeter::monotonicSeconds()) {
  thread_ = std::thread(
      [this, intervalMs] { waits_.repeat(intervalMs, stopping_, [this] { return once(); }); });
}

SocketProbe::~SocketProbe() {
  // The flag must be set before the join, or repeat() would not return. A try under way is
  // finished first, so this can take as long as one try.
  stopping_ = true;
  thread_.join();
}

double SocketProbe::once() {
  ZizoduRequest request;
  request.id = makeUuid();
  request.agent = AgentKind::claude;
  request.payload = ofASession_ ? R"({"hook_event_name":"Notification","session_id":"socket-probe",)"
                                  R"("cwd":"/tmp","message":"probe"})"
                                : R"({"hook_event_name":"Notification","message":"probe"})";
  request.expectsReply = true;
  const std::string line = ZizoduProtocol::encode(request) + "\n";

  // Started before the socket is made, so the time to connect is part of the wait.
  const double start = ProcessMeter::monotonicSeconds();
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ProbeWaits::kUnanswered;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return ProbeWaits::kUnanswered;
  }
  // A write cut short means the application closed the connection first.
  const bool written = send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size());
  std::string answer;
  char buffer[512];
  while (written) {
    // The limit covers the whole try, not each read: after 1200 ms, poll gets at most 3800.
    const double left = kGiveUpMs - (ProcessMeter::monotonicSeconds() - start) * 1000;
    pollfd ready{fd, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, int(left)) <= 0) break;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, size_t(got));
    if (answer.find('\n') != std::string::npos) break;
  }
  close(fd);
  const double ms = (ProcessMeter::monotonicSeconds() - start) * 1000;
  if (answer.find('\n') != std::string::npos) return ms;
  // Closed after 3 ms gives kTurnedAway; a poll that runs out at 5000 ms gives kUnanswered.
  return ms < kTurnedAwayMs ? ProbeWaits::kTurnedAway : ProbeWaits::kUnanswered;
}

SocketProbe::Result SocketProbe::take() { return waits_.take(); }
