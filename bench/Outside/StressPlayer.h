#pragma once

// The misbehaving MPRIS player of the application's tests (tests/Media/stress_player.py) on a
// bus of the benchmark's own: it floods change signals once told to, or carries a title of
// `titleBytes`. It ends with the object.
#include <memory>
#include <string>

#include "Child.h"

class StressPlayer {
 public:
  StressPlayer(const std::string& folder, const Environment& busEnvironment, int titleBytes);
  StressPlayer(const StressPlayer&) = delete;
  StressPlayer& operator=(const StressPlayer&) = delete;

  bool isRunning() { return child_ && child_->isRunning(); }
  // Starts the flood of change signals (ten thousand a second).
  void flood();
  // As the player last wrote them: readings of its player interface and signals sent; -1
  // before it wrote any.
  int readings() const { return stat("getall="); }
  int signalsSent() const { return stat("signals="); }

 private:
  int stat(const std::string& name) const;

  std::string folder_;
  std::unique_ptr<Child> child_;
};
