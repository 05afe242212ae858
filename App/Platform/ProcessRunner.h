#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Runs one outside program to its end and collects what it writes. The child starts in a
// process group of its own with standard input from /dev/null and standard output and standard
// error on one pipe, so both streams arrive interleaved in the order the child writes them.
//
// Blocking: call it off the main thread. Runs share nothing and may overlap freely.
namespace ProcessRunner {

struct Request {
  std::string executable;               // absolute path; no PATH search, no shell
  std::vector<std::string> arguments;   // argv[1…]
  std::vector<std::string> environment; // "NAME=value" entries, handed over exactly
  std::optional<std::string> directory; // working directory; inherited when absent
  std::chrono::milliseconds timeout{0};
};

struct Result {
  enum class Status { exited, timedOut, launchFailed };
  Status status = Status::exited;
  std::string output;  // combined output as raw bytes; empty unless the child exited in time
  int launchError = 0; // errno of a failed launch (missing file, not executable, bad directory)
  int exitCode = -1;   // the exit status of a child that exited; -1 when killed by a signal
};

// Starts the program and waits at most `timeout` for it to end, draining the pipe all along.
//
// At the time-out the whole process group gets SIGTERM, then SIGKILL after a short grace; the
// child is reaped (in the background when it will not die) and the result is timedOut with no
// output. After the child exits in time, what is still in the pipe is read until end of file,
// but never past the time-out nor more than a second: a descendant that keeps the pipe open
// cannot hold the caller.
Result run(const Request& request);

// The process's own environment as "NAME=value" entries.
std::vector<std::string> currentEnvironment();

}  // namespace ProcessRunner
