/*
 * Starts programs with a controlled environment and plays the application's end of a Unix socket
 * for them. runProgram drives a child's three streams from a single poll loop and then reaps it.
 * ScriptedServer accepts on its own thread and collects the received lines under a mutex until
 * stop() joins that thread and hands them over. StalledListener has no thread: connections just
 * queue up until the caller runs resume(). Both listeners report a failed setup by leaving
 * listenFd_ at -1, so check listening() before relying on them.
 */
#include "BridgeHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// An unset and an empty variable are treated alike and throw, so a misconfigured run fails with
// the variable's name instead of a failed spawn.
std::string bridgePath() {
  const char* path = std::getenv("TAMBERLYN_BRIDGE");
  if (!path || !*path) throw std::runtime_error("TAMBERLYN_BRIDGE is not set");
  return path;
}

// Built from nothing rather than copied from the test process, so variables that change the
// bridge's behaviour, such as DEVIN_PROJECT_DIR, cannot leak in from the shell. HOME points to the
// support folder too, which keeps the child away from the user's real home.
EnvironmentMap bridgeEnvironment(const std::string& supportDir) {
  EnvironmentMap environment{{"TAMBERLYN_SUPPORT_DIR", supportDir},
                             {"HOME", supportDir},
                             {"PATH", "/usr/bin:/bin"}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) environment[name] = value;
  }
  return environment;
}

// argv must not be empty, and argv[0] is not searched for in PATH. Failure to create the pipes or
// to spawn throws; whatever happens afterwards is reported in the result, which after a timeout
// still holds the output read so far.
ProgramResult runProgram(const std::vector<std::string>& argv, const EnvironmentMap& environment,
                         const std::string& input, const std::string& cwd, int timeoutSeconds) {
  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec keeps the child from inheriting the parent's pipe ends. If it held the write end
  // of its own standard input, it would never see the end of that input. The copies made by dup2
  // as 0, 1 and 2 do not carry the flag.
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  // Pointers are taken only once entries is complete: growing the vector moves its strings, and a
  // short string keeps its characters inside the object, so earlier pointers would dangle.
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must let go of the child's ends. While it held the write ends of the outputs
  // itself, reading them would never reach end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) throw std::runtime_error("spawn failed: " + argv[0]);

  // A blocking write of a large input could hang for good: the child may be stuck on a full output
  // pipe that this same thread is meant to drain.
  fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  ProgramResult result;
  size_t written = 0;
  int inFd = inPipe[1];
  // With nothing to send, closing now gives the child its end of input at once.
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  bool outOpen = true, errOpen = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // Runs until both outputs reach end of file, not until the child exits, so output still in the
  // pipes at its exit is collected as well.
  while (outOpen || errOpen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // poll skips entries with a negative descriptor and reports no events for them, so closed
    // streams can keep their fixed places in the array.
    pollfd fds[3] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                     {errOpen ? errPipe[0] : -1, POLLIN, 0},
                     {inFd, POLLOUT, 0}};
    if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts as readable: once the writer has closed an empty pipe, poll may report
      // nothing else, and read must then return 0 to mark the stream as finished.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      } else {
        (i == 0 ? outOpen : errOpen) = false;
      }
    }
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t sent = write(inFd, input.data() + written, input.size() - written);
      if (sent > 0) written += static_cast<size_t>(sent);
      if (sent < 0 && errno != EAGAIN) written = input.size();  // the program stopped reading
      if (written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  // Waits until the child has ended and reaps it. After a timeout kill, the result shows signal 9
  // and leaves exitStatus at -1.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// The path must leave room for its terminating zero: with the 108 bytes of sun_path on Linux, 107
// is the longest that works. A longer path or a failed bind leaves the server without a thread and
// listening() false.
ScriptedServer::ScriptedServer(std::string path, Mode mode, std::string reply)
    : path_(std::move(path)), mode_(mode), reply_(std::move(reply)) {
  sockaddr_un address{};
  if (path_.size() >= sizeof address.sun_path) return;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  // bind fails on a path that already exists, so a socket file left there is removed first.
  unlink(path_.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
    close(fd);
    return;
  }
  listenFd_ = fd;
  // Started last, because serve() reads listenFd_ without a lock.
  thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() { stop(); }

// May be called again: a second call finds the thread joined and the descriptor closed and returns
// the same lines, which is what lets the destructor call it unconditionally. The thread is joined
// before the descriptor is closed, since serve() still accepts on it.
std::vector<std::string> ScriptedServer::stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    thread_.join();
  }
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
    unlink(path_.c_str());
  }
  std::lock_guard lock(mutex_);
  return lines_;
}

void ScriptedServer::serve() {
  while (true) {
    // Read before the accepting pass, not after it: a connection made before stop() is then sure
    // to be met by the last pass.
    const bool last = stopping_;
    // Once asked to stop, one more pass takes every connection still waiting.
    while (true) {
      const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) break;
      handle(fd);
    }
    if (last) break;
    pollfd listener{listenFd_, POLLIN, 0};
    // The short wait bounds how long a request to stop goes unnoticed.
    poll(&listener, 1, 20);
  }
  for (const int fd : held_) close(fd);
  held_.clear();
}

// Runs on the serve thread, one connection at a time, so a slow client delays those behind it.
void ScriptedServer::handle(int fd) {
  if (mode_ == Mode::turnAway) {
    close(fd);
    return;
  }
  // The connection came from a listener that does not block; reads here should.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Limits each recv to 10 seconds, so a client that never finishes its line cannot keep stop()
  // waiting for ever.
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string line;
  char buffer[65536];
  // Checks only the last byte received, so bytes after an earlier newline stay in the same entry,
  // where a test can notice them.
  while (line.empty() || line.back() != '\n') {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    line.append(buffer, static_cast<size_t>(got));
  }
  {
    // Recorded before any answer is sent, and also when the client sent nothing, as an empty
    // string.
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  switch (mode_) {
    case Mode::reply:
      // MSG_NOSIGNAL turns a client that has already gone into an error return instead of a
      // SIGPIPE that would end the test program.
      send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      close(fd);
      break;
    case Mode::closeAfterLine:
      close(fd);
      break;
    case Mode::holdOpen:
      held_.push_back(fd);
      break;
    case Mode::turnAway:
      break;
  }
}

// The backlog of 1 keeps the queue short, so a few connections fill it.
StalledListener::StalledListener(std::string path) : path_(std::move(path)) {
  sockaddr_un address{};
  if (path_.size() >= sizeof address.sun_path) return;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  unlink(path_.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return;
  }
  listenFd_ = fd;
}

StalledListener::~StalledListener() {
  for (const int fd : waiting_) close(fd);
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(path_.c_str());
  }
}

// Call it only when listening() is true, since the path length is not checked again here.
// Connecting without blocking to a Unix socket whose queue is full fails with EAGAIN on Linux, and
// that is the only outcome reported as true; another error, or 1000 successful connections, gives
// false.
bool StalledListener::fillQueue() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      waiting_.push_back(fd);
      continue;
    }
    const int error = errno;
    close(fd);
    return error == EAGAIN;
  }
  return false;
}

// Runs in the caller's thread. The time limit is checked between connections, so one that falls
// silent midway can add up to 10 seconds per read.
std::vector<std::string> StalledListener::resume(size_t count, int timeoutMs) {
  // Their ends closed, the connections of the filling read as ended at once.
  for (const int fd : waiting_) close(fd);
  waiting_.clear();
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd listener{listenFd_, POLLIN, 0};
    if (poll(&listener, 1, 20) <= 0) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string line;
    char buffer[65536];
    while (line.empty() || line.back() != '\n') {
      pollfd readable{fd, POLLIN, 0};
      if (poll(&readable, 1, 10000) <= 0) break;
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      line.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    // Connections that sent nothing, such as those from fillQueue(), do not count towards the
    // wanted number.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}
