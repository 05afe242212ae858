#pragma once

#include <QDateTime>

// The time source for every rule that depends on the time of day or on elapsed time.
// Code takes a Clock& (or a pointer) so tests can move time by hand instead of sleeping.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  // The same moment in UTC. Rules that only measure or order moments use it: a local time
  // costs a look at the system's time zone on every reading and every comparison.
  virtual QDateTime nowUtc() const { return now().toUTC(); }

  // The real clock; lives for the whole process.
  static Clock& system();
};

// A clock that only moves when told to.
class ManualClock : public Clock {
 public:
  explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000))
      : now_(std::move(start)) {}
  QDateTime now() const override { return now_; }
  void set(QDateTime time) { now_ = std::move(time); }
  void advance(qint64 milliseconds) { now_ = now_.addMSecs(milliseconds); }

 private:
  QDateTime now_;
};
