#include "Runtime/SerialQueue.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

SerialQueue::SerialQueue(QString label)
    : label_(std::move(label)), state_(std::make_shared<State>()) {
  state_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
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
  {
    std::lock_guard lock(state_->mutex);
    state_->watches[fd] = std::move(handler);
  }
  state_->wake();
}

void SerialQueue::unwatch(int fd) {
  {
    std::lock_guard lock(state_->mutex);
    state_->watches.erase(fd);
  }
  state_->wake();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::run(const std::shared_ptr<State>& state, const QString& label) {
  // Thread names are limited to 15 bytes.
  pthread_setname_np(pthread_self(), label.left(15).toUtf8().constData());

  std::vector<pollfd> fds;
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

    fds.clear();
    fds.push_back({state->wakeFd, POLLIN, 0});
    {
      std::lock_guard lock(state->mutex);
      for (const auto& entry : state->watches) fds.push_back({entry.first, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) {
      uint64_t count;
      [[maybe_unused]] auto drained = read(state->wakeFd, &count, sizeof count);
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      std::function<void()> handler;
      {
        std::lock_guard lock(state->mutex);
        if (state->stopping) return;
        // Tasks first: one of them may unwatch or close a descriptor that poll reported.
        if (!state->tasks.empty()) break;
        const auto it = state->watches.find(fds[i].fd);
        if (it == state->watches.end()) continue;
        handler = it->second;
      }
      handler();
    }
  }
}
