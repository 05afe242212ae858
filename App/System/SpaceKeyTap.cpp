#include "System/SpaceKeyTap.h"

#include "Runtime/Scheduler.h"

namespace {
constexpr double kWatchInterval = 0.2;
}

SpaceKeyTap::SpaceKeyTap(std::unique_ptr<KeyGrab> grab, Scheduler& scheduler)
    : grab_(std::move(grab)), scheduler_(scheduler), self_(std::make_shared<SpaceKeyTap*>(this)) {
  grab_->onKey = [this](const KeyGrab::KeyEvent& event) { process(event); };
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
  if (wanted()) {
    grab_->grab(kSpace, KeyGrab::Modifiers::none);
  } else if (!holding_) {
    grab_->release(kSpace);
  }
  const bool watch = isTaken() || (keepWatching && keepWatching());
  if (!watch) {
    if (watch_) watch_->cancel();
    watch_.reset();
    return;
  }
  if (watch_ && !watch_->isCancelled()) return;
  std::weak_ptr<SpaceKeyTap*> weak = self_;
  watch_ = scheduler_.after(kWatchInterval, [weak] {
    const auto self = weak.lock();
    if (!self || !*self) return;
    (*self)->watch_.reset();
    (*self)->update();
  });
}

void SpaceKeyTap::process(const KeyGrab::KeyEvent& event) {
  if (event.keysym != kSpace) return;
  if (!event.pressed) {
    holding_ = false;
    update();
    return;
  }
  if (event.repeat) return;
  // Only the plain key is grabbed; a modifier pressed after the grab still leaves it alone.
  if (event.shift || event.control || event.alt || event.super) return;
  if (!wanted()) {
    // The condition ended since the last check: this press is lost to the window in front,
    // and the key goes back at once.
    update();
    return;
  }
  holding_ = true;
  if (onPress) onPress();
}
