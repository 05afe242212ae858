#pragma once

// Starting the programs the outside benchmark measures on a Desk, each in throw-away
// folders: the application as a user starts it (its settings file written first), and the
// baseline window. Both end with the Launch object.
#include <memory>
#include <string>
#include <vector>

#include "Child.h"

class Launch {
 public:
  // `environment` adds to (or overrides) what the program gets: this process's environment
  // with DISPLAY, throw-away HOME, XDG and support folders, no session, system or sound
  // server of the machine.
  Launch(const std::string& folder, const std::string& display, const Environment& environment);
  ~Launch();
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  // The application, with the settings a test of the island uses (the notch 200 wide,
  // opening on a click, the first-run guide done); through `wrapper` (a command that runs
  // the rest of its command line, such as prlimit) when one is given.
  bool startApplication(const std::string& program, const std::vector<std::string>& wrapper = {});
  // The baseline window, closed at `width` × `height`.
  bool startBaseline(const std::string& program, int width, int height);
  // Sends a command line to the baseline's standard input.
  void tellBaseline(const std::string& line);

  pid_t pid() const { return child_ ? child_->pid() : -1; }
  bool isRunning() const { return child_ && child_->isRunning(); }
  const Environment& environment() const { return environment_; }
  // Sends SIGTERM to the program and waits (20 s at most) for it to end: the milliseconds it
  // took (-1 when it did not end), and whether the application's last guard of quitting ended
  // it, as it says in its output when it fires.
  struct Quitting {
    double ms = -1;
    bool byDeadline = false;
  };
  Quitting quit();
  std::string supportDir() const { return folder_ + "/support"; }
  std::string log() const { return folder_ + "/output.log"; }
  void stop();

 private:
  std::string folder_;
  Environment environment_;
  std::unique_ptr<Child> child_;
};
