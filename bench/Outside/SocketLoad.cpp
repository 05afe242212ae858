/*
 * Sends prepared hook events on a fixed schedule and times their answers, all in one thread around
 * an epoll loop. The timer makes due events go out, each on a new non-blocking connection kept in
 * a map by descriptor, and a readable connection is read until its answer's newline arrives.
 * finish() then takes it out of the map and records a round trip or a failure. Those figures pass
 * to take() under the mutex, while the counts for unanswered() and finished() are atomics. The
 * destructor wakes the loop through an eventfd.
 */
#include "SocketLoad.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "ProcessMeter.h"
#include "Shared/AgentEvents.h"
#include "Shared/Platform/ProcFs.h"
#include "Shared/ZizoduProtocol.h"
#include "Zizodu/Bridge.h"
#include "Zizodu/ContextGatherer.h"
#include "Zizodu/Uuid.h"

namespace {

// Seconds a connection may stay unanswered before the sweep in run() closes it and counts it as
// failed.
constexpr double kGiveUpSeconds = 10;

// The hook's JSON as Claude Code writes it to the bridge.
nlohmann::json hook(const std::string& name, const std::string& session) {
  nlohmann::json event = {{"hook_event_name", name},
                          {"session_id", session},
                          {"cwd", "/tmp/" + session}};
  if (name == "UserPromptSubmit") event["prompt"] = "build it";
  if (name == "PreToolUse" || name == "PostToolUse") {
    event["tool_name"] = "Bash";
    event["tool_input"] = {{"command", "make install"}};
  }
  if (name == "PostToolUse") event["tool_response"] = {{"stdout", "ok"}};
  return event;
}

// What the bridge puts in the request's payload for that hook.
std::string payload(const std::string& name, const std::string& session) {
  const auto normalized = AgentEvents::normalize(hook(name, session), AgentKind::claude, {}, "/tmp");
  return normalized ? Bridge::serialize(*normalized) : std::string();
}

// One open connection: when its line was written, and what has arrived of the answer so far.
struct InFlight {
  double written = 0;
  std::string answer;
};

}  // namespace

// Ten sessions at 2 events per second give an interval of 1 / 20 = 0.05 s, and 3 rounds a limit of
// 30 events. The thread starts in the body, once every member it uses has been built, including
// those declared after it.
SocketLoad::SocketLoad(std::string socketPath, int sessions, double eventsPerSecond, int rounds)
    : socketPath_(std::move(socketPath)),
      sessions_(std::max(1, sessions)),
      interval_(1.0 / (std::max(1, sessions) * eventsPerSecond)),
      limit_(rounds > 0 ? (long long)(rounds) * std::max(1, sessions) : 0),
      since_(ProcessMeter::monotonicSeconds()) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { run(); });
}

SocketLoad::~SocketLoad() {
  const uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
  }
  // The loop waits on wakeFd_, so the descriptor is closed only after the thread has ended.
  thread_.join();
  close(wakeFd_);
}

void SocketLoad::run() {
  // Every line but the id is made before the schedule starts, so the sender's own work stays
  // small beside the pace.
  const ProcessContext context =
      ContextGatherer::gather({}, ProcFs::system(), static_cast<int32_t>(getpid()));
  std::vector<std::string> prompts, pres, posts;
  for (int session = 0; session < sessions_; ++session) {
    const std::string name = "bench-" + std::to_string(session);
    prompts.push_back(payload("UserPromptSubmit", name));
    pres.push_back(payload("PreToolUse", name));
    posts.push_back(payload("PostToolUse", name));
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);

  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  epoll_event wake{.events = EPOLLIN, .data = {.fd = wakeFd_}};
  epoll_ctl(epoll, EPOLL_CTL_ADD, wakeFd_, &wake);
  epoll_event tick{.events = EPOLLIN, .data = {.fd = timer}};
  epoll_ctl(epoll, EPOLL_CTL_ADD, timer, &tick);

  const double start = ProcessMeter::monotonicSeconds() + 0.01;
  const auto nanos = [](double seconds) {
    // Splits seconds into whole seconds and nanoseconds: 1.25 becomes 1 s and 250,000,000 ns.
    return timespec{time_t(seconds), long((seconds - std::floor(seconds)) * 1e9)};
  };
  // start comes from CLOCK_MONOTONIC, the timer's own clock, so it can serve as an absolute first
  // expiry.
  itimerspec schedule{.it_interval = nanos(interval_), .it_value = nanos(start)};
  timerfd_settime(timer, TFD_TIMER_ABSTIME, &schedule, nullptr);

  const itimerspec disarmed{};
  std::unordered_map<int, InFlight> inFlight;
  long long next = 0;  // the next event on the schedule
  double lastSweep = start;

  // Ends one connection. The trip is worked out first, because erasing the entry loses the time
  // its line was written.
  const auto finish = [&](int fd, bool answered, double now) {
    const double trip = (now - inFlight[fd].written) * 1000;
    epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    inFlight.erase(fd);
    inFlight_ = int(inFlight.size());
    std::lock_guard lock(mutex_);
    if (answered) {
      roundTrips_.push_back(trip);
    } else {
      ++failed_;
    }
  };

  // Events go round the sessions in turn. With 3 sessions, event 4 is session 1 in round 1, a
  // PreToolUse; event 7 is session 1 in round 2, a PostToolUse.
  const auto sendEvent = [&](long long event, double due) {
    const int session = int(event % sessions_);
    const long long round = event / sessions_;
    const std::string& body = round == 0       ? prompts[size_t(session)]
                              : round % 2 == 1 ? pres[size_t(session)]
                                               : posts[size_t(session)];
    ZizoduRequest request;
    request.id = makeUuid();
    request.agent = AgentKind::claude;
    request.payload = body;
    request.expectsReply = true;
    request.context = context;
    const std::string line = ZizoduProtocol::encode(request) + "\n";

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The socket does not block, so a full listen queue fails the connect at once instead of
    // holding up the schedule.
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const double written = ProcessMeter::monotonicSeconds();
    // MSG_NOSIGNAL turns a closed peer into an error rather than a SIGPIPE that would end the
    // process. A partial write counts as a failure too; the rest is not retried.
    ok = ok && ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size());
    {
      std::lock_guard lock(mutex_);
      ++sent_;
      // Lateness is measured from the scheduled time, so delays in this thread show up here and
      // not in the round trips.
      maxLate_ = std::max(maxLate_, written - due);
      if (!ok) ++failed_;
    }
    if (!ok) {
      if (fd >= 0) close(fd);
      return;
    }
    inFlight[fd].written = written;
    inFlight_ = int(inFlight.size());
    epoll_event ready{.events = EPOLLIN | EPOLLRDHUP, .data = {.fd = fd}};
    epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ready);
  };

  std::vector<epoll_event> events(256);
  bool stopping = false;
  while (!stopping) {
    // The timeout of one second lets the sweep below run even when nothing happens.
    const int count = epoll_wait(epoll, events.data(), int(events.size()), 1000);
    if (count < 0 && errno != EINTR) break;
    for (int i = 0; i < count; ++i) {
      const int fd = events[size_t(i)].data.fd;
      if (fd == wakeFd_) {
        stopping = true;
      } else if (fd == timer) {
        uint64_t expired = 0;
        // Reading clears the timer's readiness. The number of expiries is not used, since the
        // clock decides what is due.
        if (read(timer, &expired, sizeof expired) != sizeof expired) continue;
        // Events whose time has come, late ones included: the schedule does not slip.
        const double now = ProcessMeter::monotonicSeconds();
        while (start + double(next) * interval_ <= now && (limit_ == 0 || next < limit_)) {
          sendEvent(next, start + double(next) * interval_);
          ++next;
        }
        // done_ is set after the last event has been counted in inFlight_, so finished() can't be
        // true while that one is still waiting. Disarming the timer leaves the loop to collect
        // answers.
        if (limit_ > 0 && next >= limit_ && !done_) {
          done_ = true;
          timerfd_settime(timer, 0, &disarmed, nullptr);
        }
      } else {
        char buffer[512];
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        const double now = ProcessMeter::monotonicSeconds();
        // Zero is the end of the stream: the application closed without a complete answer.
        if (got <= 0) {
          finish(fd, false, now);
          continue;
        }
        InFlight& flight = inFlight[fd];
        flight.answer.append(buffer, size_t(got));
        // An answer may come in pieces, so it counts only once its newline is there.
        if (flight.answer.find('\n') != std::string::npos) finish(fd, true, now);
      }
    }
    // Connections the application never answers are given up.
    const double now = ProcessMeter::monotonicSeconds();
    if (now - lastSweep > 1) {
      lastSweep = now;
      // Collected first, because finish() erases from the map and would invalidate the loop's
      // iterator.
      std::vector<int> stale;
      for (const auto& [fd, flight] : inFlight) {
        if (now - flight.written > kGiveUpSeconds) stale.push_back(fd);
      }
      for (int fd : stale) finish(fd, false, now);
    }
  }
  // Connections still open at the end are closed without counting as failures.
  for (const auto& entry : inFlight) close(entry.first);
  close(timer);
  close(epoll);
}

SocketLoad::Result SocketLoad::take() {
  std::vector<double> trips;
  Result result;
  const double now = ProcessMeter::monotonicSeconds();
  {
    std::lock_guard lock(mutex_);
    trips.swap(roundTrips_);
    result.failed = std::exchange(failed_, 0);
    // The rate covers the time since the previous take(), or since construction for the first.
    result.sentPerSecond = now > since_ ? std::exchange(sent_, 0) / (now - since_) : 0;
    result.maxLateMs = std::exchange(maxLate_, 0) * 1000;
  }
  result.answered = int(trips.size());
  result.eventsPerSecond = now > since_ ? double(trips.size()) / (now - since_) : 0;
  // The sending thread does not use since_, so it is set outside the lock; calls to take() must
  // not overlap.
  since_ = now;
  if (!trips.empty()) {
    std::sort(trips.begin(), trips.end());
    result.p50Ms = trips[trips.size() / 2];
    result.p99Ms = trips[std::min(trips.size() - 1, size_t(std::ceil(trips.size() * 0.99)) - 1)];
  }
  return result;
}
