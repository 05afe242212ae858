#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Asks the application's agent socket, from a thread of its own, again and again while a test
// loads the application some other way, and keeps how long each answer took: a notification
// of no session whose bridge waits for the reply, which the main thread sends, timed
// from connecting to the application closing the connection. A request that gets no answer
// within the time-out counts as that long, and as unanswered.
//
// How long the answers took is for reading (a test records it) and for `make bench`: on a busy
// machine it says as much about the machine as about the application. A test judges that
// every request was answered; the time-out is far beyond any answer short of a stall.
class ServingProbe {
 public:
  static constexpr int kTimeoutMs = 20'000;

  // Starts asking at once, with a pause of `pauseMs` between requests.
  explicit ServingProbe(std::string socketPath, int pauseMs = 20);
  ~ServingProbe();
  ServingProbe(const ServingProbe&) = delete;
  ServingProbe& operator=(const ServingProbe&) = delete;

  // Stops asking and waits for the request in flight.
  void stop();

  // Round trips in milliseconds so far, in the order they were made.
  std::vector<qint64> samples() const;
  qint64 median() const;
  qint64 worst() const;
  // The share of samples at or under `ms`, from 0 to 1; 1 without samples.
  double shareWithin(qint64 ms) const;
  // Requests that got no answer within the time-out (or no connection).
  int unanswered() const;
  // "N answers, median M ms, worst W ms", for a failure's message and the test's record.
  std::string summary() const;
  // Success when there were answers and every request got one; the summary either way.
  ::testing::AssertionResult answeredAll() const;

  // One round trip now, from the calling thread; -1 when the socket did not answer.
  static qint64 roundTripMs(const std::string& socketPath);

 private:
  void run();

  const std::string socketPath_;
  const int pauseMs_;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::vector<qint64> samples_;  // guarded by mutex_
  int unanswered_ = 0;           // guarded by mutex_
  std::thread thread_;
};

// The process's resident memory in megabytes, from /proc; -1 when it cannot be read.
qint64 residentMegabytes(pid_t pid);
