/*
 * Sends an answer at once as far as the socket takes it, and keeps only an unfinished remainder,
 * in a map by descriptor, with the socket in an epoll set and an entry in a deadline list. The
 * event loop then either sends more when a socket has room or gives up when its deadline passes;
 * both ways end in the same step, which removes the entry and runs its callback. Destruction runs
 * the callbacks still left, on the queue.
 */
#include "Agents/Socket/ZizoduReplyDrain.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "Agents/Socket/MonotonicTimer.h"
#include "Runtime/SerialQueue.h"

ZizoduReplyDrain::ZizoduReplyDrain(std::shared_ptr<SerialQueue> queue) : queue_(std::move(queue)) {}

ZizoduReplyDrain::~ZizoduReplyDrain() {
  if (epollFd_ < 0 && writing_.empty()) return;  // every answer fitted at once
  // Whatever is still being written goes with its connection, on the queue that watches it.
  std::vector<std::function<void()>> unfinished;
  for (auto& entry : writing_) unfinished.push_back(std::move(entry.second.done));
  // Captures copies of the descriptors and the moved callbacks, because a posted run may come
  // after this object is gone.
  auto closeAll = [queue = queue_, epollFd = epollFd_, timerFd = timerFd_,
                   unfinished = std::move(unfinished)] {
    if (epollFd >= 0) {
      queue->unwatch(epollFd);
      close(epollFd);
    }
    if (timerFd >= 0) {
      queue->unwatch(timerFd);
      close(timerFd);
    }
    for (const auto& done : unfinished) done();
  };
  if (queue_->isCurrent()) {
    closeAll();
  } else {
    queue_->post(std::move(closeAll));
  }
}

bool ZizoduReplyDrain::open() {
  if (epollFd_ >= 0) return true;
  const int epollFd = epoll_create1(EPOLL_CLOEXEC);
  const int timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  // Both descriptors or neither: the members are set only when both exist, so a valid epollFd_
  // implies a valid timerFd_.
  if (epollFd < 0 || timerFd < 0) {
    if (epollFd >= 0) close(epollFd);
    if (timerFd >= 0) close(timerFd);
    return false;
  }
  epollFd_ = epollFd;
  timerFd_ = timerFd;
  // The set is readable while one of its sockets can take bytes.
  std::weak_ptr<ZizoduReplyDrain> weak = weak_from_this();
  queue_->watch(epollFd_, [weak] {
    if (auto self = weak.lock()) self->writeReady();
  });
  queue_->watch(timerFd_, [weak] {
    if (auto self = weak.lock()) self->expire();
  });
  return true;
}

void ZizoduReplyDrain::write(int fd, std::string bytes, std::function<void()> done) {
  Writing writing{std::move(bytes), 0, std::move(done), ++nextSerial_};
  if (sendSome(fd, writing) || !open()) {
    writing.done();
    return;
  }
  epoll_event ready{.events = EPOLLOUT, .data = {.fd = fd}};
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ready) != 0) {
    writing.done();
    return;
  }
  const uint64_t serial = writing.serial;
  writing_[fd] = std::move(writing);
  const bool wasEmpty = deadlines_.empty();
  deadlines_.push_back({std::chrono::steady_clock::now() + kDeadline, fd, serial});
  // A timer already set needs no change: every answer gets the same allowance, so the front entry
  // stays the earliest.
  if (wasEmpty) armTimer();
}

bool ZizoduReplyDrain::sendSome(int fd, Writing& writing) {
  while (writing.sent < writing.bytes.size()) {
    const ssize_t n = send(fd, writing.bytes.data() + writing.sent,
                           writing.bytes.size() - writing.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      writing.sent += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Full for now; anything else means the bridge is gone.
    return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }
  return true;
}

void ZizoduReplyDrain::writeReady() {
  std::array<epoll_event, 64> events;
  // Does not block; sockets beyond the 64 taken here stay ready in the set for a later call.
  const int count = epoll_wait(epollFd_, events.data(), int(events.size()), 0);
  for (int i = 0; i < count; ++i) {
    const int fd = events[size_t(i)].data.fd;
    const auto found = writing_.find(fd);
    if (found != writing_.end() && sendSome(fd, found->second)) finish(fd);
  }
}

void ZizoduReplyDrain::finish(int fd) {
  const auto found = writing_.find(fd);
  if (found == writing_.end()) return;
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  // Moved out first, since erasing the entry destroys it.
  const std::function<void()> done = std::move(found->second.done);
  writing_.erase(found);
  done();  // closes fd: its number may be reused from here on
}

void ZizoduReplyDrain::expire() {
  uint64_t expirations;
  // Reading clears the expiry, without which the timer would stay readable.
  [[maybe_unused]] auto got = read(timerFd_, &expirations, sizeof expirations);
  const auto now = std::chrono::steady_clock::now();
  while (!deadlines_.empty() && deadlines_.front().at <= now) {
    const Deadline due = deadlines_.front();
    deadlines_.pop_front();
    const auto found = writing_.find(due.fd);
    // Finished answers leave their deadlines behind. If descriptor 7 was serial 3 and now carries
    // serial 4, the entry for 3 matches nothing and the newer answer keeps its own deadline.
    if (found != writing_.end() && found->second.serial == due.serial) finish(due.fd);
  }
  armTimer();
}

void ZizoduReplyDrain::armTimer() {
  setMonotonicTimer(timerFd_, deadlines_.empty()
                                  ? std::nullopt
                                  : std::optional(deadlines_.front().at));
}
