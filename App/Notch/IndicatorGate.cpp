/*
 * Keeps the two reasons for indicators to stand still, a locked screen and a list of covered
 * windows, and signals only when a setter alters one.
 */
#include "Notch/IndicatorGate.h"

#include <algorithm>

IndicatorGate& IndicatorGate::shared() {
  // Never deleted, so it stays valid for callers that run during static destruction.
  static IndicatorGate* const gate = new IndicatorGate;
  return *gate;
}

bool IndicatorGate::allows(const QWindow* window) const {
  if (screenLocked_) return false;
  return std::none_of(covered_.begin(), covered_.end(), [window](const QPointer<QWindow>& covered) {
    return covered.data() == window;
  });
}

void IndicatorGate::setScreenLocked(bool locked) {
  if (screenLocked_ == locked) return;
  screenLocked_ = locked;
  Q_EMIT changed();
}

void IndicatorGate::setCovered(QWindow* window, bool covered) {
  if (!window) return;
  // Destroyed windows leave null entries; they go first, before `found` is taken, since erasing
  // would invalidate it.
  std::erase_if(covered_, [](const QPointer<QWindow>& known) { return known.isNull(); });
  const auto found =
      std::find_if(covered_.begin(), covered_.end(),
                   [window](const QPointer<QWindow>& known) { return known.data() == window; });
  const bool was = found != covered_.end();
  if (was == covered) return;
  if (covered) {
    covered_.emplace_back(window);
  } else {
    covered_.erase(found);
  }
  Q_EMIT changed();
}
