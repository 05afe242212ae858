#pragma once

#include <QDateTime>
#include <QObject>
#include <optional>

#include "Services/MediaServices.h"
#include "System/AdaptivePoll.h"

class Clock;
class Scheduler;

// A level the system keeps as a whole number from 0 to a maximum (a display's backlight, the
// keyboard light), stepped by the island's keys and watched for quick changes made elsewhere
// so the island can show them. Subclasses only read and write the raw value.
//
// Stepping: a snapped step lands on the grid of multiples of |delta|; the result is clamped
// to 0...1 and then to the lowest raw value the device may take. A snapped step that would
// leave the raw value where it is (hardware with few steps) moves one raw step instead.
//
// Watching: a poll that sees the level move by at least 0.03 within 0.8 s of the last steady
// reading reports it; slow drifts are not reported, and for 0.6 s after the application's own
// change the anchor follows the level instead of reporting.
//
// Main thread only; the clock and the scheduler must outlive it.
class LevelController : public QObject, public LevelControlPort {
  Q_OBJECT

 public:
  struct Raw {
    int value = 0;
    int max = 0;  // at least 1 for a readable level
  };

  LevelController(const Clock& clock, Scheduler& scheduler, QObject* parent = nullptr);

  bool isPresent() const override;
  void schedulePoll(double seconds) override;
  std::optional<float> level() override;
  std::optional<float> adjust(float delta, bool snap) override;

  // One poll, as the timer runs it.
  void poll();
  AdaptivePoll& poller() { return poller_; }

  // The new raw value for a step of `delta` from `current`; the same as `current.value`
  // when the level stays. Pure; exposed for tests.
  static int steppedValue(Raw current, float delta, bool snap, int lowest);

 protected:
  // The level now, or nothing when the device is missing or cannot be read.
  virtual std::optional<Raw> read() const = 0;
  // Writes a raw value; false when it was not applied.
  virtual bool write(int value) = 0;
  // The lowest raw value a step may write.
  virtual int lowestValue() const { return 0; }
  // Whether a failed read forgets the last level (a display that went away) or keeps it.
  virtual bool forgetsOnReadFailure() const { return false; }
  // Called once, the first time polling is scheduled: subclasses start listening here.
  virtual void startWatching() {}

 private:
  const Clock& clock_;
  AdaptivePoll poller_;
  bool watching_ = false;

  std::optional<float> observedLevel_;
  std::optional<float> anchorLevel_;
  QDateTime anchorTime_;
  QDateTime suppressUntil_;  // invalid: no suppression
};
