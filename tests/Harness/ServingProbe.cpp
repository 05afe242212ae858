/*
 * Measures how promptly a Unix socket is answered while a test does something else. The
 * constructor starts a thread that calls roundTripMs in a loop and appends the outcome to a list
 * guarded by a mutex. The statistics work on copies of that list taken under the same mutex, so
 * they can be read while the thread is still asking. Figures read then may come from different
 * moments; after stop() they no longer change.
 */
#include "Harness/ServingProbe.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Harness/SocketClient.h"
#include "Shared/Base64.h"

// The thread may enter run() before this constructor returns. That works because thread_ is the
// last member declared, so the mutex, the list and the counter exist by then.
ServingProbe::ServingProbe(std::string socketPath, int pauseMs)
    : socketPath_(std::move(socketPath)), pauseMs_(pauseMs), thread_([this] { run(); }) {}

ServingProbe::~ServingProbe() { stop(); }

// The flag is looked at only between rounds, so the join may last a whole reply time-out plus the
// pause. A second call finds the thread no longer joinable and does nothing, which lets the
// destructor follow an explicit stop().
void ServingProbe::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void ServingProbe::run() {
  for (int i = 0; !stopping_; ++i) {
    const qint64 ms = roundTripMs(socketPath_);
    {
      const std::lock_guard lock(mutex_);
      // A failure is stored as the full 20000 ms, even when the connection was refused at once; a
      // raw -1 would pull the median down.
      samples_.push_back(ms < 0 ? kTimeoutMs : ms);
      if (ms < 0) ++unanswered_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
  }
}

qint64 ServingProbe::roundTripMs(const std::string& socketPath) {
  QElapsedTimer timer;
  timer.start();
  SocketClient client;
  if (!client.connectTo(socketPath)) return -1;
  // Without a session id: the main thread answers it with the empty reply and makes no
  // session, so the probe leaves nothing on the island.
  const nlohmann::json payload = {{"hook_event_name", "Notification"}, {"message", "hi"}};
  const nlohmann::json request = {{"id", "probe"},
                                  {"agent", "claude"},
                                  {"payload", Base64::encode(payload.dump())},
                                  {"expectsReply", true},
                                  {"context", nlohmann::json::object()}};
  if (!client.send(request.dump() + "\n")) return -1;
  // What the reply says is ignored. An empty reply still fills the optional and counts as an
  // answer; only a time-out gives nullopt.
  if (!client.readToEnd(kTimeoutMs)) return -1;
  return timer.elapsed();
}

std::vector<qint64> ServingProbe::samples() const {
  const std::lock_guard lock(mutex_);
  return samples_;
}

qint64 ServingProbe::median() const {
  std::vector<qint64> sorted = samples();
  if (sorted.empty()) return -1;
  // Puts just the middle element in its place, without a full sort. With an even count this is the
  // upper of the two middle ones: 10, 20, 30, 40 gives index 2, so 30.
  std::nth_element(sorted.begin(), sorted.begin() + qsizetype(sorted.size() / 2), sorted.end());
  return sorted[sorted.size() / 2];
}

qint64 ServingProbe::worst() const {
  const std::vector<qint64> all = samples();
  return all.empty() ? -1 : *std::max_element(all.begin(), all.end());
}

double ServingProbe::shareWithin(qint64 ms) const {
  const std::vector<qint64> all = samples();
  if (all.empty()) return 1;
  return double(std::count_if(all.begin(), all.end(), [ms](qint64 v) { return v <= ms; })) /
         double(all.size());
}

int ServingProbe::unanswered() const {
  const std::lock_guard lock(mutex_);
  return unanswered_;
}

std::string ServingProbe::summary() const {
  return std::to_string(samples().size()) + " answers, median " + std::to_string(median()) +
         " ms, worst " + std::to_string(worst()) + " ms";
}

::testing::AssertionResult ServingProbe::answeredAll() const {
  const int missed = unanswered();
  if (!samples().empty() && missed == 0) return ::testing::AssertionSuccess() << summary();
  return ::testing::AssertionFailure() << missed << " unanswered of " << summary();
}

qint64 residentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Drops the six characters of the label; stoll skips the blanks and stops at the unit. The
    // kernel reports kB, so 204800 becomes 200.
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) / 1024;
  }
  return -1;
}
