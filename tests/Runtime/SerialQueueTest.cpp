/*
 * Exercises SerialQueue and postToMain across real threads: task order, watching a socket,
 * destroying the queue from inside a task, and handing work back to the main thread. Results cross
 * threads through promises and atomics, and the test thread waits on these before it checks
 * anything.
 */
#include "Runtime/SerialQueue.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <future>
#include <vector>

#include "Runtime/MainThread.h"

namespace {

TEST(SerialQueueTest, RunsTasksOneAtATimeInOrderOffTheCallersThread) {
  SerialQueue queue(QStringLiteral("tamberlyn.test"));
  // Needs no lock: tasks run one after another, and this thread reads it only after the last task
  // has set the promise.
  std::vector<int> order;
  std::promise<void> done;
  for (int i = 0; i < 100; ++i) {
    queue.post([&, i] {
      EXPECT_TRUE(queue.isCurrent());
      order.push_back(i);
      if (i == 99) done.set_value();
    });
  }
  done.get_future().wait();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueueTest, WatchFiresOnDataAndEndOfStreamUntilUnwatched) {
  SerialQueue queue(QStringLiteral("tamberlyn.test"));
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::atomic<int> bytes{0};
  std::atomic<bool> ended{false};
  queue.watch(fds[0], [&] {
    char c;
    // Takes one byte per call, so "abc" needs three firings, and a fourth read returns 0 for the
    // closed peer.
    const ssize_t n = read(fds[0], &c, 1);
    if (n > 0) {
      ++bytes;
    } else {
      ended = true;
      queue.unwatch(fds[0]);  // a closed peer stays readable; stop watching it
    }
  });
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  close(fds[1]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 30'000));
  EXPECT_EQ(bytes, 3);
  close(fds[0]);
}

TEST(SerialQueueTest, CanBeDestroyedFromItsOwnTask) {
  auto queue = std::make_shared<SerialQueue>(QStringLiteral("tamberlyn.test"));
  std::promise<void> done;
  // Taken before the move below, which leaves queue empty.
  SerialQueue* raw = queue.get();
  raw->post([held = std::move(queue), &done]() mutable {
    held.reset();  // the last owner lets go on the queue's own thread
    done.set_value();
  });
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(MainThreadTest, PostedTasksRunOnTheMainThreadAndRespectTheirContext) {
  SerialQueue queue(QStringLiteral("tamberlyn.test"));
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> ranForDeadContext{false};
  auto* context = new QObject;
  std::promise<void> posted;
  queue.post([&] {
    postToMain([&] { ranOnMain = QThread::currentThread() == qApp->thread(); });
    postToMain(context, [&] { ranForDeadContext = true; });
    posted.set_value();
  });
  // Blocks the main thread without running its events, so neither posted task can have run when
  // the context is deleted.
  posted.get_future().wait();
  delete context;  // before the main thread gets to the queued task
  ASSERT_TRUE(QTest::qWaitFor([&] { return ranOnMain.load(); }, 30'000));
  // Keeps the event loop running a little longer, so a task that outlived its context would have
  // time to show.
  QTest::qWait(50);
  EXPECT_FALSE(ranForDeadContext);
}

}  // namespace
