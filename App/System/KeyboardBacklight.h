#pragma once

#include <QDBusConnection>
#include <memory>

#include "System/LevelController.h"

class CoalescedDBusCall;
class ScheduledWork;

// The keyboard light through UPower's KbdBacklight object on the system bus. Besides the
// timer, UPower's BrightnessChanged signal runs a poll at once, so a change made with the
// keyboard's own key is seen without waiting for the next tick.
//
// Nothing waits on UPower: a read gives the level last answered and asks for a fresh one (at
// most one question in flight); when the answer differs, a poll runs with it. A write sends
// the value and takes it as the level at once; writes made while one is in flight collapse
// into the latest. So until UPower has answered once, and after it stopped answering (an
// error or a time-out), isPresent() is false, level() and adjust() give nothing, and the keys
// stay with the system; the same without a keyboard light (a maximum below 1). A caller that
// found no light before UPower first answered (the model at start, which then does not poll)
// gets the polling it would have asked for once the light turns out to be there.
//
// A question that got no answer in time (a busy bus, UPower starting) is asked again by
// itself, after 1 s and then at doubling intervals up to a minute, so the light is found even
// when nothing polls it. onWritableChange runs whenever the light comes or goes, for the key
// tap to take or release its keys.
// Main thread only; the clock and the scheduler must outlive it.
class KeyboardBacklight final : public LevelController {
  Q_OBJECT

 public:
  KeyboardBacklight(QDBusConnection systemBus, const Clock& clock, Scheduler& scheduler,
                    QObject* parent = nullptr);
  ~KeyboardBacklight() override;

  bool isPresent() const override;
  void schedulePoll(double seconds) override;

 protected:
  std::optional<Raw> read() const override;
  bool write(int value) override;
  void startWatching() override;

 private Q_SLOTS:
  void brightnessChanged(int value);

 private:
  void answered(std::optional<Raw> raw);
  // Asks UPower again once the current wait is over, unless a question is already due.
  void askAgainLater();

  QDBusConnection bus_;
  Scheduler& scheduler_;
  // Both ask UPower; the maximum once, then the level on every read.
  CoalescedDBusCall* maximumCall_;  // child
  CoalescedDBusCall* levelCall_;    // child
  CoalescedDBusCall* writeCall_;    // child
  std::optional<int> maximum_;
  std::optional<Raw> last_;  // what UPower answered last, or wrote last
  int wanted_ = 0;           // the value the next write sends
  bool answeredOnce_ = false;
  mutable bool askedTooEarly_ = false;  // isPresent() was false only for want of an answer
  bool polling_ = false;
  // The next question after one that timed out, and the wait before the one after it.
  std::shared_ptr<ScheduledWork> retry_;
  double retrySeconds_;
};
