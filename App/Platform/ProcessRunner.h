#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Runs one outside program to its end and collects what it writes. The child starts in a
// process group of its own with standard input from /dev/null and standard output and standard
// error on one pipe, so both streams arrive interleaved in the order the child writes them
// (or on two, when the request keeps them apart).
//
// Blocking: call it off the main thread. Runs may overlap freely; they share only the
// shutdown switch (endAll()).
namespace ProcessRunner {

// What a run keeps of a program's output unless the request says otherwise: far more than any
// helper prints, little enough that a program printing without end cannot fill the memory.
inline constexpr size_t kDefaultOutputLimit = 16 * 1024 * 1024;

struct Request {
  std::string executable;               // absolute path; no PATH search, no shell
  std::vector<std::string> arguments;   // argv[1…]
  std::vector<std::string> environment; // "NAME=value" entries, handed over exactly
  std::optional<std::string> directory; // working directory; inherited when absent
  std::chrono::milliseconds timeout{0};
  // Standard error on a pipe of its own, collected into Result::errors.
  bool separateErrors = false;
  // The most bytes of output (both streams together) to collect. A child that writes more is
  // ended like one that times out, as soon as the first byte past the limit arrives.
  size_t outputLimit = kDefaultOutputLimit;
};

struct Result {
  enum class Status {
    exited,
    timedOut,
    launchFailed,
    outputTooLarge,  // wrote past the request's limit; ended
    cancelled,       // endAll() ended it, or it was never started after endAll()
  };
  Status status = Status::exited;
  std::string output;  // output as raw bytes; empty unless the child exited in time
  std::string errors;  // standard error, only when the request keeps it apart
  int launchError = 0; // errno of a failed launch (missing file, not executable, bad directory)
  int exitCode = -1;   // the exit status of a child that exited; -1 when killed by a signal
};

// Starts the program and waits at most `timeout` for it to end, draining the pipe all along.
//
// At the time-out, or once the output passes the request's limit, the whole process group gets
// SIGTERM, then SIGKILL after a short grace; the child is reaped (in the background when it
// will not die) and the result is timedOut or outputTooLarge with no output. After the child exits in time, what is still in the pipe is read until end of file,
// but never past the time-out nor more than a second: a descendant that keeps the pipe open
// cannot hold the caller.
Result run(const Request& request);

// For quitting: sends SIGTERM to the process group of every child running now, has every run
// still going end its group (SIGKILL after a fifth of a second), and every later run returns
// `cancelled` without starting anything. Does not wait; each run ends its own group on its own
// thread and returns within about half a second. Any thread; for good.
void endAll();

// For the end of quitting: waits until `grace` has passed since endAll() or every child has
// ended, then kills the process group of every child still there, so that none outlives the
// application however its threads fare. Any thread; for good.
void killRemaining(std::chrono::milliseconds grace);

// The process's own environment as "NAME=value" entries.
std::vector<std::string> currentEnvironment();

}  // namespace ProcessRunner
