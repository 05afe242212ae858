#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>

class FrameTicker;

// A phase that steps through 0 … steps − 1 every `interval` ms while `running` is true and
// `item` is on screen (shown, in a visible window, not fully transparent, not empty), for an
// indicator that moves in discrete steps instead of at the screen's rate:
//   StepClock { id: clock; item: spinner; interval: 100; steps: 9; running: working }
//   Canvas { id: spinner; rotation: clock.phase * 40 }
// Stopped, it keeps its phase and wakes nothing. Main thread.
class StepClock : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
  Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
  Q_PROPERTY(int steps READ steps WRITE setSteps NOTIFY stepsChanged)
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(int phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(bool ticking READ isTicking NOTIFY tickingChanged)

 public:
  explicit StepClock(QObject* parent = nullptr);
  ~StepClock() override;

  QQuickItem* item() const { return item_; }
  void setItem(QQuickItem* item);
  int interval() const { return interval_; }
  // At least 1 ms.
  void setInterval(int interval);
  int steps() const { return steps_; }
  // At least 1; the phase wraps into the new range.
  void setSteps(int steps);
  bool running() const { return running_; }
  void setRunning(bool running);
  int phase() const { return phase_; }
  // Whether its timer runs now: running, and the item is on screen.
  bool isTicking() const;

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void itemChanged();
  void intervalChanged();
  void stepsChanged();
  void runningChanged();
  void phaseChanged();
  void tickingChanged();

 private:
  void advance();
  void setPhase(int phase);
  void update();

  QPointer<QQuickItem> item_;
  QPointer<FrameTicker> ticker_;  // a child of item_
  int interval_ = 100;
  int steps_ = 1;
  int phase_ = 0;
  bool running_ = false;
  bool complete_ = false;
  bool wasTicking_ = false;
};
