#pragma once

// A program the outside benchmark starts (X server, compositor, application, bus, player):
// in a process group of its own, so that whatever it starts ends with it. Every live group is
// also noted in a process-wide list that Child::killAll() ends, which the benchmark calls on
// SIGINT, SIGTERM and at exit; a child also gets SIGKILL when the benchmark dies (its parent
// death signal), so nothing outlives a crashed run. Not thread-safe: start and stop children
// from the main thread.
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using Environment = std::map<std::string, std::string>;

// This process's environment.
Environment currentEnvironment();

class Child {
 public:
  struct Options {
    // Standard output and error go to this file (appended); /dev/null when empty.
    std::string log;
    // Standard input is a pipe whose write end stdinFd() gives; otherwise /dev/null.
    bool pipeStdin = false;
    // The write end of a pipe becomes descriptor 3 of the child; readExtra() reads it.
    bool extraPipe = false;
  };

  // Starts `argv` with `environment`; null when it could not be started.
  static std::unique_ptr<Child> start(const std::vector<std::string>& argv,
                                      const Environment& environment, const Options& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  int stdinFd() const { return stdin_; }
  // Reads the extra pipe up to a newline or `ms`; what came.
  std::string readExtraLine(int ms);
  bool isRunning();
  // SIGTERM to the group, SIGKILL after `graceMs`; waits for the child.
  void stop(int graceMs = 3000);

  // Ends every live group at once (SIGKILL); safe in a signal handler.
  static void killAll();

 private:
  Child() = default;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int extra_ = -1;
  bool reaped_ = false;
};
