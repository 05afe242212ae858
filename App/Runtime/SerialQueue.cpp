#include "Runtime/SerialQueue.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>

SerialQueue::SerialQueue(QString label)
    : label_(std::move(label)), state_(std::make_shared<State>()) {
  state_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  state_->epollFd = epoll_create1(EPOLL_CLOEXEC);
  epoll_event wake{.events = EPOLLIN, .data = {.fd = state_->wakeFd}};
  epoll_ctl(state_->epollFd, EPOLL_CTL_ADD, state_->wakeFd, &wake);
  thread_ = std::thread([state = state_, label = label_] { run(state, label); });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake();
  if (!thread_.joinable()) return;
  if (isCurrent()) {
    // Destroyed from one of its own tasks: the thread ends after that task returns.
    thread_.detach();
  } else {
    thread_.join();
  }
}

SerialQueue::State::~State() {
  if (epollFd >= 0) close(epollFd);
  if (wakeFd >= 0) close(wakeFd);
}

void SerialQueue::State::wake() {
  const uint64_t one = 1;
  // A full counter still wakes the loop; the result needs no handling.
  [[maybe_unused]] auto written = write(wakeFd, &one, sizeof one);
}

void SerialQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->tasks.push_back(std::move(task));
  }
  state_->wake();
}

void SerialQueue::watch(int fd, std::function<void()> handler) {
  std::lock_guard lock(state_->mutex);
  const bool added = state_->watches.insert_or_assign(fd, std::move(handler)).second;
  if (added) {
    epoll_event ready{.events = EPOLLIN, .data = {.fd = fd}};
    if (epoll_ctl(state_->epollFd, EPOLL_CTL_ADD, fd, &ready) != 0 && errno == EEXIST) {
      epoll_ctl(state_->epollFd, EPOLL_CTL_MOD, fd, &ready);
    }
  }
}

void SerialQueue::unwatch(int fd) {
  std::lock_guard lock(state_->mutex);
  if (state_->watches.erase(fd) > 0) epoll_ctl(state_->epollFd, EPOLL_CTL_DEL, fd, nullptr);
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::run(const std::shared_ptr<State>& state, const QString& label) {
  // Thread names are limited to 15 bytes.
  pthread_setname_np(pthread_self(), label.left(15).toUtf8().constData());

  while (true) {
    // Run every queued task before looking at descriptors, so an unwatch posted by another
    // thread takes effect before that descriptor's handler could run again.
    while (true) {
      std::function<void()> task;
      {
        std::lock_guard lock(state->mutex);
        if (state->stopping) return;
        if (state->tasks.empty()) break;
        task = std::move(state->tasks.front());
        state->tasks.pop_front();
      }
      task();
    }

    // Level-triggered: a descriptor whose handler read only part of what waits is reported
    // again on the next turn, so one busy peer cannot starve the others.
    std::array<epoll_event, 64> events;
    const int count = epoll_wait(state->epollFd, events.data(), int(events.size()), -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < count; ++i) {
      const int fd = events[size_t(i)].data.fd;
      if (fd == state->wakeFd) {
        uint64_t drained;
        [[maybe_unused]] auto got = read(state->wakeFd, &drained, sizeof drained);
        continue;
      }
      std::function<void()> handler;
      {
        std::lock_guard lock(state->mutex);
        if (state->stopping) return;
        // Tasks first: one of them may unwatch or close a descriptor that was reported.
        if (!state->tasks.empty()) break;
        const auto it = state->watches.find(fd);
        if (it == state->watches.end()) continue;
        handler = it->second;
      }
      handler();
    }
  }
}
