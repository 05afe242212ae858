#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// A labelled worker thread that runs submitted tasks one at a time, in order, and can watch
// file descriptors for readability (an epoll loop on the same thread, whose cost does not grow
// with the number of descriptors watched), so that a socket's handlers and the queue's tasks
// never run at the same time.
//
// Every function may be called from any thread. Tasks and watch handlers run on the queue's
// thread. Destroying the queue stops the thread after the task that is running; tasks still
// queued are dropped, and no handler runs afterwards.
class SerialQueue {
 public:
  explicit SerialQueue(QString label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const QString& label() const { return label_; }

  // Queues a task behind those already queued.
  void post(std::function<void()> task);

  // Calls `handler` on the queue each time `fd` has data to read or has reached its end
  // (level-triggered, like a read source). One watch per descriptor; watching again
  // replaces the handler. The caller keeps ownership of the descriptor and unwatches it before
  // closing it. A handler may be called once more for a number that was closed and reused
  // within one turn of the loop, so it must expect to find nothing to read.
  void watch(int fd, std::function<void()> handler);
  // Stops watching `fd`. When called on the queue's thread, the handler is guaranteed not to
  // run again; from another thread, use post() to unwatch and close in one step.
  void unwatch(int fd);

  // True on the queue's own thread.
  bool isCurrent() const;

  // For quitting, after the event loop: stops every queue after the task it is running and
  // waits until each thread has ended (a queue that is destroying itself from its own task, as
  // far as its run goes). Tasks posted later are dropped and queues made later start no thread,
  // so nothing of theirs outlives main(). Main thread; for good.
  static void stopAll();

 private:
  // Shared with the worker thread, so the thread can finish safely even when the last owner
  // destroys the queue from inside one of its own tasks.
  struct State {
    ~State();
    void wake();
    int wakeFd = -1;   // eventfd that interrupts the wait for new tasks and stop
    int epollFd = -1;  // the watched descriptors and wakeFd

    // Guarded by mutex.
    std::mutex mutex;
    std::condition_variable ended;  // notified once run() has returned
    std::deque<std::function<void()>> tasks;
    std::map<int, std::function<void()>> watches;
    bool stopping = false;
    bool finished = false;
  };
  // The thread, shared with stopAll() so that it and the destructor never join it both.
  struct Worker {
    std::shared_ptr<State> state;
    std::mutex joinMutex;
    std::thread thread;  // guarded by joinMutex; taken by whoever joins or detaches it
    std::thread::id id;
    // Stops the loop and waits for the thread's end; on the thread itself only lets it go.
    void end();
  };
  static void run(const std::shared_ptr<State>& state, const QString& label);

  const QString label_;
  std::shared_ptr<State> state_;
  std::shared_ptr<Worker> worker_;
};
