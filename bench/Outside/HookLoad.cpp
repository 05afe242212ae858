/*
 * Generates hook traffic by running the bridge as a child process per event and timing it from
 * spawn to exit. The HookLoad constructor starts worker threads, each with a fixed share of the
 * sessions, which send the prompts and then pace tool events against a due time of their own.
 * Workers add round trips and failures under mutex_, and take() drains them into the figures of
 * one span.
 */
#include "HookLoad.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "ProcessMeter.h"

namespace Hooks {

std::string event(const std::string& name, const std::string& session) {
  // Values go into the JSON unescaped, so the name and session must hold no quotes or backslashes.
  std::string json = "{\"hook_event_name\":\"" + name + "\",\"session_id\":\"" + session +
                     "\",\"cwd\":\"/tmp/" + session + "\"";
  if (name == "UserPromptSubmit") json += ",\"prompt\":\"build it\"";
  if (name == "PreToolUse" || name == "PostToolUse" || name == "PermissionRequest") {
    json += ",\"tool_name\":\"Bash\",\"tool_input\":{\"command\":\"make install\"}";
  }
  if (name == "PostToolUse") json += ",\"tool_response\":{\"stdout\":\"ok\"}";
  return json + "}";
}

std::vector<std::string> flatten(const Environment& environment) {
  std::vector<std::string> pairs;
  for (const auto& [name, value] : environment) pairs.push_back(name + "=" + value);
  return pairs;
}

double runBridge(const std::string& bridge, const std::vector<std::string>& environment,
                 const std::string& input) {
  int pipeFds[2];
  // Close-on-exec keeps the write end out of bridges that other threads spawn meanwhile; a copy
  // held there would delay the end of this bridge's input.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> envp;
  for (const auto& pair : environment) envp.push_back(const_cast<char*>(pair.c_str()));
  envp.push_back(nullptr);
  std::string program = bridge;
  std::string agentFlag = "--agent";
  std::string agent = "claude";
  char* argv[] = {program.data(), agentFlag.data(), agent.data(), nullptr};
  const double start = ProcessMeter::monotonicSeconds();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, bridge.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's read end closed, writing to a bridge that has exited fails instead of
  // blocking on a full pipe.
  close(pipeFds[0]);
  if (spawned != 0) {
    close(pipeFds[1]);
    return -1;
  }
  size_t written = 0;
  while (written < input.size()) {
    const ssize_t count = write(pipeFds[1], input.data() + written, input.size() - written);
    if (count < 0 && errno == EINTR) continue;
    // The failed write arrives as an error because main() ignores SIGPIPE; the rest of the input
    // is dropped and the child is still reaped.
    if (count <= 0) break;
    written += size_t(count);
  }
  close(pipeFds[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return (ProcessMeter::monotonicSeconds() - start) * 1000;
}

}  // namespace Hooks

HookLoad::HookLoad(std::string bridge, const Environment& environment, int sessions,
                   double eventsPerSecond, int threads)
    : bridge_(std::move(bridge)),
      environment_(Hooks::flatten(environment)),
      sessions_(sessions),
      perSession_(eventsPerSecond),
      threadCount_(std::max(1, std::min(threads, sessions))),
      since_(ProcessMeter::monotonicSeconds()) {
  // Started in the body, once every member is initialised, since work() uses members declared
  // after threads_.
  for (int index = 0; index < threadCount_; ++index) {
    threads_.emplace_back([this, index] { work(index); });
  }
}

HookLoad::~HookLoad() {
  stopping_ = true;
  for (auto& thread : threads_) thread.join();
}

void HookLoad::work(int index) {
  // This thread's sessions, each started with a prompt.
  std::vector<int> mine;
  // Deals the sessions round robin: of 5 sessions on 2 threads, thread 0 gets 0, 2 and 4.
  for (int session = index; session < sessions_; session += threadCount_) mine.push_back(session);
  auto name = [](int session) { return "bench-" + std::to_string(session); };
  for (int session : mine) {
    if (stopping_) return;
    Hooks::runBridge(bridge_, environment_, Hooks::event("UserPromptSubmit", name(session)));
  }
  // Then events at an even pace: this thread's share of the whole rate.
  const double interval = 1.0 / (perSession_ * double(mine.size()));
  // Staggers the threads within one interval so they do not fire together. At 2 events a second
  // and 3 sessions the interval is 1/6 s.
  double due = ProcessMeter::monotonicSeconds() + interval * index / threadCount_;
  long long sent = 0;
  while (!stopping_) {
    const double wait = due - ProcessMeter::monotonicSeconds();
    // Sleeps at most 0.1 s at a time so that stopping_ is noticed soon; a wait of 0.25 s takes
    // three passes.
    if (wait > 0) usleep(useconds_t(std::min(wait, 0.1) * 1e6));
    if (wait > 0.1) continue;
    // With 3 sessions, sends 0 to 2 are PreToolUse and 3 to 5 PostToolUse.
    const int session = mine[size_t(sent % mine.size())];
    // Each session alternates, one tool use per two events.
    const bool pre = (sent / static_cast<long long>(mine.size())) % 2 == 0;
    const double ms = Hooks::runBridge(bridge_, environment_,
                                       Hooks::event(pre ? "PreToolUse" : "PostToolUse", name(session)));
    {
      std::lock_guard lock(mutex_);
      if (ms < 0) {
        ++failed_;
      } else {
        roundTrips_.push_back(ms);
      }
    }
    ++sent;
    due += interval;
    // A bridge slower than the pace does not make the next ones rush to catch up.
    due = std::max(due, ProcessMeter::monotonicSeconds() - interval);
  }
}

HookLoad::Result HookLoad::take() {
  std::vector<double> trips;
  Result result;
  // since_ is read and set outside the mutex, so take() must be called from one thread at a time.
  const double now = ProcessMeter::monotonicSeconds();
  {
    std::lock_guard lock(mutex_);
    trips.swap(roundTrips_);
    result.failed = failed_;
    failed_ = 0;
  }
  result.events = int(trips.size());
  result.eventsPerSecond = now > since_ ? double(trips.size()) / (now - since_) : 0;
  since_ = now;
  if (!trips.empty()) {
    std::sort(trips.begin(), trips.end());
    result.p50Ms = trips[trips.size() / 2];
    // Nearest rank, counted from 1: 150 trips give ceil(148.5) = 149, index 148; 10 trips give the
    // largest.
    result.p99Ms = trips[std::min(trips.size() - 1, size_t(std::ceil(trips.size() * 0.99)) - 1)];
  }
  return result;
}
