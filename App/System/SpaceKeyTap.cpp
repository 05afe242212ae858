#include "System/SpaceKeyTap.h"

#include "Runtime/Scheduler.h"

namespace {
constexpr double kWatchInterval = 0.2;
}

SpaceKeyTap::SpaceKeyTap(std::unique_ptr<KeyGrab> grab, Scheduler& scheduler)
    : grab_(std::move(grab)), scheduler_(scheduler), self_(std::make_shared<SpaceKeyTap*>(this)) {
  grab_->onKey = [this](const KeyGrab::KeyEvent& event) { process(event); };
  grab_->onOffer = [this](const KeyGrab::KeyEvent& event) { return offered(event); };
}

SpaceKeyTap::~SpaceKeyTap() {
  *self_ = nullptr;
  if (watch_) watch_->cancel();
}

bool SpaceKeyTap::start() {
  if (running_) return true;
  if (grab_->availability() != KeyGrab::Availability::available) return false;
  running_ = true;
  update();
  return true;
}

void SpaceKeyTap::update() {
  if (!running_) return;
  const bool wanted = this->wanted();
  if (wanted) {
    // Refused while the space bar is held down; the next check tries again.
    grab_->offer(kSpace, KeyGrab::Modifiers::none);
  } else if (!holding_ && !grab_->isPressOnItsWay(kSpace)) {
    // A press taken while this thread was busy is still to come, with its release.
    grab_->release(kSpace);
  }
  const bool watch = wanted || isTaken() || (keepWatching && keepWatching());
  if (!watch) {
    if (watch_) watch_->cancel();
    watch_.reset();
    return;
  }
  checkLater();
}

void SpaceKeyTap::checkLater() {
  if (watch_ && !watch_->isCancelled()) return;
  std::weak_ptr<SpaceKeyTap*> weak = self_;
  watch_ = scheduler_.after(kWatchInterval, [weak] {
    const auto self = weak.lock();
    if (!self || !*self) return;
    (*self)->watch_.reset();
    (*self)->update();
  });
}

bool SpaceKeyTap::offered(const KeyGrab::KeyEvent& event) {
  if (event.keysym != kSpace) return false;
  // The condition may have ended since the last check, and a modifier may be held: the press
  // goes to the window in front, and the key is offered again once it is up, if still wanted.
  if (event.shift || event.control || event.alt || event.super || !wanted()) {
    checkLater();
    return false;
  }
  return true;
}

void SpaceKeyTap::process(const KeyGrab::KeyEvent& event) {
  if (event.keysym != kSpace) return;
  if (event.pressed) {
    // The taken press; its repeats are swallowed with it.
    if (event.repeat) return;
    holding_ = true;
    if (onPress) onPress();
    return;
  }
  holding_ = false;
  update();
}
