/*
 * Advances a phase counter on ticks from a FrameTicker that is rebuilt for each item. Changes to
 * the item, the running flag or the ticker's own state all pass through update(), which starts or
 * stops the ticker and reports a change of ticking.
 */
#include "Notch/StepClock.h"

#include <algorithm>

#include "Notch/FrameTicker.h"

StepClock::StepClock(QObject* parent) : QObject(parent) {}

// The ticker lives with the item but calls back into the clock.
StepClock::~StepClock() { delete ticker_; }

void StepClock::setItem(QQuickItem* item) {
  if (item == item_) return;
  delete ticker_;
  item_ = item;
  if (item_) {
    ticker_ = new FrameTicker(item_, interval_, [this] { advance(); });
    connect(ticker_, &FrameTicker::runningChanged, this, &StepClock::update);
  }
  update();
  Q_EMIT itemChanged();
}

void StepClock::setInterval(int interval) {
  interval = std::max(interval, 1);
  if (interval == interval_) return;
  interval_ = interval;
  if (ticker_) ticker_->setIntervalMs(interval_);
  Q_EMIT intervalChanged();
}

void StepClock::setSteps(int steps) {
  steps = std::max(steps, 1);
  if (steps == steps_) return;
  steps_ = steps;
  // With phase 7, going from 9 steps to 5 gives phase 2.
  setPhase(phase_ % steps_);
  Q_EMIT stepsChanged();
}

void StepClock::setRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  update();
  Q_EMIT runningChanged();
}

bool StepClock::isTicking() const { return ticker_ && ticker_->isRunning(); }

void StepClock::componentComplete() {
  complete_ = true;
  update();
}

void StepClock::advance() { setPhase((phase_ + 1) % steps_); }

void StepClock::setPhase(int phase) {
  if (phase == phase_) return;
  phase_ = phase;
  Q_EMIT phaseChanged();
}

void StepClock::update() {
  // Held back until componentComplete(), so the clock doesn't start while QML is still assigning
  // its properties.
  if (ticker_) ticker_->setMoving(complete_ && running_);
  if (isTicking() != wasTicking_) {
    // Stored before the signal, so a nested call to update() doesn't announce the same change
    // twice.
    wasTicking_ = isTicking();
    Q_EMIT tickingChanged();
  }
}
