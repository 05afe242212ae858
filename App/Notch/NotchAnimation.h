#pragma once

#include <QtQml/qqmlregistration.h>

#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <optional>

// A critically, under- or over-damped spring that carries a value from 0 to 1 with no initial
// velocity. `response` is the period in seconds of the undamped oscillation, `dampingFraction`
// the ratio to critical damping: below 1 the value overshoots 1 and swings back, at 1 and
// above it approaches 1 without passing it.
struct Spring {
  double response = 0.5;
  double dampingFraction = 1.0;

  // The exact solution of the damped oscillator at `seconds` (0 at 0, tends to 1).
  double value(double seconds) const;
  // The time from which the value stays within 0.001 of 1, in whole milliseconds: how long an
  // animation driven by this spring runs. Worked out once per response and damping and
  // remembered; any thread.
  int settleMilliseconds() const;
  // value() at `progress` × settleMilliseconds(), exactly 1 from progress 1 on.
  double progressValue(double progress) const;
};

// The island's springs. The first six are the island's presets; the others belong to single
// components (the bubbles, the wings, the success check, the level bar, the open island's
// content coming in, a tab's content replacing the last one).
namespace NotchAnimation {

enum class Preset {
  open,
  close,
  hover,
  hoverOut,
  resize,
  activity,
  bubble,
  wing,
  checkPop,
  levelBar,
  reveal,
  tabReplace
};

Spring spring(Preset preset);
// "open", "close", "hover", "hoverOut", "resize", "activity", "bubble", "wing", "checkPop",
// "levelBar", "reveal", "tabReplace"; nothing for any other name.
std::optional<Preset> presetFromName(const QString& name);
// An easing curve of custom type whose function is the preset's spring over its settle time.
QEasingCurve easing(Preset preset);

}  // namespace NotchAnimation

// The springs for QML: an animation takes its easing and duration from here, e.g.
// NumberAnimation { duration: Springs.duration("open"); easing: Springs.easing("open") }.
// An unknown name gives a linear curve of 250 ms. Main thread.
class Springs : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QEasingCurve easing(const QString& name) const;
  Q_INVOKABLE int duration(const QString& name) const;
  // The spring's value after `seconds`, for views that drive a spring by hand.
  Q_INVOKABLE double value(const QString& name, double seconds) const;
};
