#include "Runtime/SerialQueue.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace {

// Every queue's thread, for stopAll(). Never destroyed: queues may go during static destruction.
struct QueueRegistry {
  std::mutex mutex;
  std::vector<std::weak_ptr<void>> workers;  // guarded by mutex
  bool closed = false;                        // guarded by mutex; set by stopAll()
};

QueueRegistry& queueRegistry() {
  static auto* instance = new QueueRegistry;
  return *instance;
}

}  // namespace

SerialQueue::SerialQueue(QString label)
    : label_(std::move(label)),
      state_(std::make_shared<State>()),
      worker_(std::make_shared<Worker>()) {
  state_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  state_->epollFd = epoll_create1(EPOLL_CLOEXEC);
  epoll_event wake{.events = EPOLLIN, .data = {.fd = state_->wakeFd}};
  epoll_ctl(state_->epollFd, EPOLL_CTL_ADD, state_->wakeFd, &wake);
  worker_->state = state_;
  QueueRegistry& r = queueRegistry();
  const std::lock_guard lock(r.mutex);
  if (r.closed) {
    // Made while quitting: it takes no tasks, and no thread of it outlives main().
    state_->stopping = true;
    state_->finished = true;
    return;
  }
  worker_->thread = std::thread([state = state_, label = label_] {
    run(state, label);
    {
      const std::lock_guard ending(state->mutex);
      state->finished = true;
    }
    state->ended.notify_all();
  });
  worker_->id = worker_->thread.get_id();
  std::erase_if(r.workers, [](const std::weak_ptr<void>& worker) { return worker.expired(); });
  r.workers.push_back(worker_);
}

SerialQueue::~SerialQueue() { worker_->end(); }

void SerialQueue::Worker::end() {
  {
    const std::lock_guard lock(state->mutex);
    state->stopping = true;
  }
  state->wake();
  std::unique_lock lock(joinMutex);
  if (std::this_thread::get_id() == id) {
    // Ended from one of its own tasks: the thread ends after that task returns.
    if (thread.joinable()) thread.detach();
    return;
  }
  if (thread.joinable()) {
    // Joined outside the lock: the last task may end this very queue from its thread.
    std::thread ending = std::move(thread);
    lock.unlock();
    ending.join();
    return;
  }
  lock.unlock();
  // Another thread joins it, or it was let go from its own task: its run ends all the same.
  std::unique_lock stateLock(state->mutex);
  state->ended.wait(stateLock, [this] { return state->finished; });
}

void SerialQueue::stopAll() {
  std::vector<std::shared_ptr<Worker>> workers;
  {
    QueueRegistry& r = queueRegistry();
    const std::lock_guard lock(r.mutex);
    r.closed = true;
    for (const auto& weak : r.workers) {
      if (auto worker = weak.lock()) workers.push_back(std::static_pointer_cast<Worker>(worker));
    }
    r.workers.clear();
  }
  // All are told first, so that they end side by side.
  for (const auto& worker : workers) {
    {
      const std::lock_guard lock(worker->state->mutex);
      worker->state->stopping = true;
    }
    worker->state->wake();
  }
  for (const auto& worker : workers) worker->end();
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

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == worker_->id; }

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
