#pragma once

// Hook events through the real bridge, as agents send them: each event starts
// `tamberlyn-zizodu --agent claude`, writes the hook's JSON to its standard input and waits
// for it to exit. HookLoad keeps `sessions` sessions working at `eventsPerSecond` each
// (a prompt first, then PreToolUse and PostToolUse in turn) from a few threads, and records
// each bridge's round trip (start to exit). A bridge that fails to start counts as failed;
// nothing here throws.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Child.h"

namespace Hooks {

// The hook event's JSON for session `session`.
std::string event(const std::string& name, const std::string& session);
// Runs the bridge once with `input`; its round trip in milliseconds, or -1.
double runBridge(const std::string& bridge, const std::vector<std::string>& environment,
                 const std::string& input);
// The environment as the bridge takes it ("NAME=value").
std::vector<std::string> flatten(const Environment& environment);

}  // namespace Hooks

class HookLoad {
 public:
  struct Result {
    int events = 0;
    int failed = 0;
    double eventsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
  };

  HookLoad(std::string bridge, const Environment& environment, int sessions,
           double eventsPerSecond, int threads);
  ~HookLoad();
  HookLoad(const HookLoad&) = delete;
  HookLoad& operator=(const HookLoad&) = delete;

  // Round trips since the last call (the figures of a span).
  Result take();

 private:
  void work(int index);

  std::string bridge_;
  std::vector<std::string> environment_;
  int sessions_;
  double perSession_;
  int threadCount_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::vector<double> roundTrips_;
  int failed_ = 0;
  double since_;
};
