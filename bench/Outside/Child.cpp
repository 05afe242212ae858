/*
 * Starts programs with fork and exec, each leading a process group of its own, and later ends the
 * whole group by signalling the negative pid. start() records the group in a fixed table of atomic
 * slots, and isRunning() or stop() removes it once the child has been waited for. killAll() works
 * from that table alone, without any Child object. `reaped_` ties the methods together: after a
 * successful wait, the pid must not be waited for again.
 */
#include "Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// Live process groups, read by the signal handler: plain slots, no allocation.
constexpr int kSlots = 64;
// Zero marks a free slot, which is also how static storage starts out.
std::atomic<pid_t> groups[kSlots];

void note(pid_t group) {
  for (auto& slot : groups) {
    // Set anew for each slot, because a failed exchange overwrites it with the value it found.
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, group)) return;
  }
}

void forget(pid_t group) {
  for (auto& slot : groups) {
    pid_t expected = group;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

// The monotonic clock keeps deadlines right when the system time is changed.
long long nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace

Environment currentEnvironment() {
  Environment environment;
  for (char** entry = environ; *entry; ++entry) {
    // Splits at the first equals sign, so A=b=c gives the name A and the value b=c.
    const char* equals = std::strchr(*entry, '=');
    if (equals) environment[std::string(*entry, size_t(equals - *entry))] = equals + 1;
  }
  return environment;
}

std::unique_ptr<Child> Child::start(const std::vector<std::string>& argv,
                                    const Environment& environment, const Options& options) {
  if (argv.empty()) return nullptr;
  int input[2] = {-1, -1};
  int extra[2] = {-1, -1};
  // Close-on-exec keeps these ends out of other children, where a stray write end would hold back
  // end of file. The copies dup2() makes do not carry the flag.
  if (options.pipeStdin && pipe2(input, O_CLOEXEC) != 0) return nullptr;
  if (options.extraPipe && pipe2(extra, O_CLOEXEC) != 0) return nullptr;
  // Everything the child needs is made before fork: only async-signal-safe calls after it.
  std::vector<std::string> pairs;
  // All pairs are built before any pointer is taken, since a growing vector would move the
  // strings.
  for (const auto& [name, value] : environment) pairs.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& pair : pairs) envp.push_back(pair.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Had the parent died before prctl() took effect, no death signal would come; a changed parent
    // pid reveals that.
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(options.pipeStdin ? input[0] : null, 0);
    const int out = options.log.empty()
                        ? null
                        : open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(out < 0 ? null : out, 1);
    dup2(out < 0 ? null : out, 2);
    if (options.extraPipe) dup2(extra[1], 3);
    // An ignored SIGPIPE would survive exec, so the default is restored.
    signal(SIGPIPE, SIG_DFL);
    // Returns only on failure. The parent still gets a Child then, whose process ends with status
    // 127.
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so the group exists before anyone signals it
  note(pid);
  auto child = std::unique_ptr<Child>(new Child);
  child->pid_ = pid;
  if (options.pipeStdin) {
    close(input[0]);
    child->stdin_ = input[1];
  }
  if (options.extraPipe) {
    close(extra[1]);
    child->extra_ = extra[0];
  }
  return child;
}

Child::~Child() { stop(); }

// May return a partial line at the deadline or end of file, and text beyond the newline if it came
// in the same read.
std::string Child::readExtraLine(int ms) {
  std::string line;
  const long long end = nowMs() + ms;
  while (extra_ >= 0 && line.find('\n') == std::string::npos) {
    const long long left = end - nowMs();
    if (left <= 0) break;
    pollfd fd{extra_, POLLIN, 0};
    if (poll(&fd, 1, int(left)) <= 0) continue;
    char buffer[64];
    const ssize_t got = read(extra_, buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, size_t(got));
  }
  return line;
}

bool Child::isRunning() {
  if (reaped_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    // Whatever it started may still run in its group.
    kill(-pid_, SIGKILL);
    forget(pid_);
    return false;
  }
  return true;
}

void Child::stop(int graceMs) {
  if (stdin_ >= 0) close(stdin_), stdin_ = -1;
  if (extra_ >= 0) close(extra_), extra_ = -1;
  // Makes a second stop() harmless: with `pid_` at -1, the negated pid would address process 1.
  if (pid_ <= 0) return;
  if (!reaped_) {
    kill(-pid_, SIGTERM);
    // Polls about every 10 ms; isRunning() also reaps the child, which ends the wait early.
    const long long end = nowMs() + graceMs;
    while (isRunning() && nowMs() < end) usleep(10000);
    if (!reaped_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
    }
  }
  // Helpers it left behind in its group go too.
  kill(-pid_, SIGKILL);
  forget(pid_);
  pid_ = -1;
}

void Child::killAll() {
  for (auto& slot : groups) {
    // Taking the group out while reading it keeps a repeated call from signalling it twice.
    const pid_t group = slot.exchange(0);
    if (group > 0) kill(-group, SIGKILL);
  }
}
