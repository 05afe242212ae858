#include "Platform/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace ProcessRunner {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kTermGrace{500};
constexpr milliseconds kKillGrace{1000};
// When the application quits, a child gets less time to go.
constexpr milliseconds kQuitTermGrace{200};
constexpr milliseconds kQuitKillGrace{200};
// How long the rest of the output may take once the child itself has ended.
constexpr milliseconds kDrainAfterExit{1000};
// Without a process descriptor the child's end is noticed by polling at this interval.
constexpr milliseconds kReapInterval{20};

// The shutdown switch: set once by endAll(); the eventfd stays readable from then on, so it
// wakes every run's poll at once, and those that start later see the flag.
// It also knows every child from its start until it is reaped (its id cannot be reused before),
// so that quitting can kill whichever a run's own thread has not ended yet.
struct Shutdown {
  std::atomic<bool> ending{false};
  int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

  std::mutex mutex;
  std::set<pid_t> children;      // guarded by mutex
  bool killing = false;          // guarded by mutex; set by killRemaining()
  Clock::time_point endedAt{};   // guarded by mutex; when endAll() ran
};

Shutdown& shutdown() {
  static Shutdown* const shared = new Shutdown;  // never destroyed: runs may outlive main()
  return *shared;
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return int(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Reaps the child without blocking; true once it is gone. `exitCode`, when given, receives
// the exit status of a child that exited (else -1).
bool tryReap(pid_t pid, int* exitCode = nullptr) {
  Shutdown& state = shutdown();
  // Reaped and forgotten in one step: killRemaining() never signals an id that was reused.
  const std::lock_guard lock(state.mutex);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      state.children.erase(pid);
      return true;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) state.children.erase(pid);  // ECHILD: someone else reaped it
    return done < 0;
  }
}

int millisUntil(Clock::time_point limit) {
  const auto left = std::chrono::duration_cast<milliseconds>(limit - Clock::now()).count();
  return int(std::clamp<long long>(left + 1, 0, 60'000));
}

// Waits up to `grace` for the child to end; true when it was reaped.
bool waitForEnd(pid_t pid, int pidFd, milliseconds grace) {
  const auto limit = Clock::now() + grace;
  while (!tryReap(pid)) {
    if (Clock::now() >= limit) return false;
    if (pidFd >= 0) {
      pollfd entry{pidFd, POLLIN, 0};
      poll(&entry, 1, std::min(millisUntil(limit), 100));
    } else {
      std::this_thread::sleep_for(kReapInterval);
    }
  }
  return true;
}

void endGroup(pid_t pid, int pidFd, bool quitting) {
  kill(-pid, SIGTERM);
  if (waitForEnd(pid, pidFd, quitting ? kQuitTermGrace : kTermGrace)) return;
  kill(-pid, SIGKILL);
  if (waitForEnd(pid, pidFd, quitting ? kQuitKillGrace : kKillGrace)) return;
  // A process stuck in the kernel dies when it comes back; collect it then. It has had its
  // SIGKILL: quitting need not send another.
  {
    const std::lock_guard lock(shutdown().mutex);
    shutdown().children.erase(pid);
  }
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

void endAll() {
  Shutdown& state = shutdown();
  if (state.ending.exchange(true)) return;
  const uint64_t one = 1;
  [[maybe_unused]] auto written = write(state.wakeFd, &one, sizeof one);
  const std::lock_guard lock(state.mutex);
  state.endedAt = Clock::now();
  for (const pid_t child : state.children) kill(-child, SIGTERM);
}

void killRemaining(milliseconds grace) {
  Shutdown& state = shutdown();
  std::unique_lock lock(state.mutex);
  const auto limit = (state.endedAt == Clock::time_point{} ? Clock::now() : state.endedAt) + grace;
  while (!state.children.empty() && Clock::now() < limit) {
    lock.unlock();
    std::this_thread::sleep_for(kReapInterval);
    lock.lock();
  }
  state.killing = true;
  for (const pid_t child : state.children) kill(-child, SIGKILL);
}

Result run(const Request& request) {
  Result result;
  if (shutdown().ending) {
    result.status = Result::Status::cancelled;
    return result;
  }
  int outPipe[2];
  int errPipe[2] = {-1, -1};
  if (pipe2(outPipe, O_CLOEXEC) != 0 ||
      (request.separateErrors && pipe2(errPipe, O_CLOEXEC) != 0)) {
    result.status = Result::Status::launchFailed;
    result.launchError = errno;
    if (outPipe[0] >= 0) {
      close(outPipe[0]);
      close(outPipe[1]);
    }
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, request.separateErrors ? errPipe[1] : outPipe[1],
                                   STDERR_FILENO);
  if (request.directory) {
    posix_spawn_file_actions_addchdir_np(&actions, request.directory->c_str());
  }

  // Own process group, so a time-out reaches everything the child started; signals that
  // this process ignores or blocks must not carry over into the child.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.executable.c_str()));
  for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : request.environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawnError = posix_spawn(&pid, request.executable.c_str(), &actions, &attributes,
                                     argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawnError == 0) {
    bool killed = false;
    {
      const std::lock_guard lock(shutdown().mutex);
      shutdown().children.insert(pid);
      killed = shutdown().killing;
    }
    // Started while quitting killed the others: it goes the same way.
    if (killed) kill(-pid, SIGKILL);
  }
  close(outPipe[1]);
  if (errPipe[1] >= 0) close(errPipe[1]);
  // Streams still open, with where each one's bytes go.
  struct Stream {
    int fd;
    std::string* into;
  };
  std::vector<Stream> streams{{outPipe[0], &result.output}};
  if (errPipe[0] >= 0) streams.push_back({errPipe[0], &result.errors});
  const auto closeAll = [&streams] {
    for (const Stream& stream : streams) close(stream.fd);
    streams.clear();
  };
  if (spawnError != 0) {
    closeAll();
    result.status = Result::Status::launchFailed;
    result.launchError = spawnError;
    return result;
  }

  const int pidFd = openPidFd(pid);
  const auto deadline = Clock::now() + request.timeout;
  auto limit = deadline;
  bool exited = false;
  size_t collected = 0;
  bool tooLarge = false;
  char buffer[65536];

  while (!(exited && streams.empty()) && !tooLarge && !shutdown().ending &&
         Clock::now() < limit) {
    pollfd entries[4];
    nfds_t count = 0;
    for (const Stream& stream : streams) entries[count++] = {stream.fd, POLLIN, 0};
    if (!exited && pidFd >= 0) entries[count++] = {pidFd, POLLIN, 0};
    entries[count++] = {shutdown().wakeFd, POLLIN, 0};
    int waitMillis = millisUntil(limit);
    if (!exited && pidFd < 0) waitMillis = std::min<int>(waitMillis, int(kReapInterval.count()));
    const int ready = poll(entries, count, waitMillis);
    if (ready < 0 && errno != EINTR) break;
    for (size_t i = streams.size(); ready > 0 && i-- > 0;) {
      if (!(entries[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // Never more than one byte past the limit is read: that byte is what tells.
      const size_t wanted = std::min(sizeof buffer, request.outputLimit - collected + 1);
      const ssize_t got = read(streams[i].fd, buffer, wanted);
      if (got > 0) {
        streams[i].into->append(buffer, size_t(got));
        collected += size_t(got);
        if (collected > request.outputLimit) {
          tooLarge = true;
          break;
        }
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(streams[i].fd);
        streams.erase(streams.begin() + ptrdiff_t(i));
      }
    }
    if (!exited && tryReap(pid, &result.exitCode)) {
      exited = true;
      limit = std::min(deadline, Clock::now() + kDrainAfterExit);
    }
  }

  const bool quitting = shutdown().ending;
  if (!exited || tooLarge || quitting) {
    // Whatever of the group is left (the child, or descendants that kept a pipe open) goes.
    if (!exited) {
      endGroup(pid, pidFd, quitting);
    } else {
      kill(-pid, SIGKILL);
    }
    result.status = tooLarge  ? Result::Status::outputTooLarge
                    : quitting ? Result::Status::cancelled
                               : Result::Status::timedOut;
    result.output.clear();
    result.errors.clear();
  } else {
    result.status = Result::Status::exited;
  }
  if (pidFd >= 0) close(pidFd);
  closeAll();
  return result;
}

}  // namespace ProcessRunner
