#pragma once

#include <functional>
#include <memory>

#include "Platform/KeyGrab.h"

class Scheduler;
class ScheduledWork;

// The space bar as a play/pause key while the pointer rests on the open island. The space key
// is offered to us (KeyGrab::offer) only while `shouldHandle` says a press would be taken,
// and given back as soon as it no longer does: update() checks again, and keeps checking
// every 0.2 s while the key is grabbed, wanted, or `keepWatching` says that the answer may
// soon change. Each press is put to `shouldHandle` once more when it comes (a main thread too
// busy to answer at once leaves it to the last check), and one it does not take reaches the
// window in front. Only the plain space key is grabbed (Caps Lock and Num Lock may be on);
// Shift, Control, Alt or Super with space always reach the window in front. A space bar held
// down since before the key was wanted stays with the window that has its press: the key is
// offered once it is up.
//
// A taken press calls `onPress` once; its repeats and its release are swallowed with it, and
// the key stays grabbed until that release. Keys typed while it is held reach the window in
// front all the same, in order; the first of them ends the hold: the rest of the space (its
// repeats and release) goes to that window too, and the key is offered again once it is up.
// Main thread only.
class SpaceKeyTap {
 public:
  static constexpr quint32 kSpace = 0x20;

  SpaceKeyTap(std::unique_ptr<KeyGrab> grab, Scheduler& scheduler);
  ~SpaceKeyTap();
  SpaceKeyTap(const SpaceKeyTap&) = delete;
  SpaceKeyTap& operator=(const SpaceKeyTap&) = delete;

  KeyGrab::Availability availability() { return grab_->availability(); }
  // Starts following `shouldHandle`. True at once when running; false when keys cannot be
  // grabbed here. Once running it runs for the life of the object.
  bool start();
  bool isRunning() const { return running_; }
  // Grabs or releases the space key to follow `shouldHandle` now.
  void update();
  bool isTaken() const { return grab_->isGrabbed(kSpace); }

  // Whether a space press is taken now.
  std::function<bool()> shouldHandle;
  // A taken press.
  std::function<void()> onPress;
  // Whether the answer of shouldHandle may change without anyone calling update().
  std::function<bool()> keepWatching;

 private:
  // A first press: whether it is taken.
  bool offered(const KeyGrab::KeyEvent& event);
  // A taken press, its repeats and its release.
  void process(const KeyGrab::KeyEvent& event);
  bool wanted() const { return shouldHandle && shouldHandle(); }
  void checkLater();

  const std::unique_ptr<KeyGrab> grab_;
  Scheduler& scheduler_;
  bool running_ = false;
  bool holding_ = false;
  std::shared_ptr<ScheduledWork> watch_;
  std::shared_ptr<SpaceKeyTap*> self_;
};
