/*
 * Backs Clock::system() with one stateless object; nowUtc() is overridden to skip the base's
 * conversion from local time.
 */
#include "Runtime/Clock.h"

namespace {

class SystemClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}
