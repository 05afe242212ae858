#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <functional>
#include <vector>

// Drives a moving item every `intervalMs`, and only while the item is on screen (its effective
// visibility, a visible window that is not minimised, a non-empty size, no fully transparent
// ancestor, neither a locked screen nor a covered window: IndicatorGate) and the item says it
// moves. It follows the item's window and ancestors itself, so a
// parent that fades out or a window that hides stops it, and their return starts it again.
// Every tick calls `onTick`, which updates the item's state and asks for a repaint. While
// stopped, nothing runs at all.
// Main thread.
class FrameTicker : public QObject {
  Q_OBJECT

 public:
  // The waveform's rate: its pulse beats twice a second.
  static constexpr int kSmoothIntervalMs = 34;
  // Indicators that say "something is going on" step at about 12 Hz, which their look needs
  // and which costs a small share of the screen's rate.
  static constexpr int kIndicatorIntervalMs = 80;

  // The ticker is a child of `item` and follows its visibility, size, opacity and window.
  FrameTicker(QQuickItem* item, int intervalMs, std::function<void()> onTick);
  void setIntervalMs(int intervalMs) { timer_.setInterval(intervalMs); }
  // Whether the item has something to move. The ticker also runs only while it is shown.
  void setMoving(bool moving);
  // Looks again at whether the item is shown; also called on every change it follows.
  void refresh();
  bool isRunning() const { return timer_.isActive(); }
  int intervalMs() const { return timer_.interval(); }

 Q_SIGNALS:
  // The timer started or stopped.
  void runningChanged();

 private:
  bool isShown() const;
  void follow();

  QQuickItem* const item_;  // owns the ticker
  const std::function<void()> onTick_;
  QTimer timer_;
  QPointer<QQuickWindow> window_;
  std::vector<QPointer<QQuickItem>> chain_;  // the item and its ancestors, as followed
  std::vector<QMetaObject::Connection> chainConnections_;
  bool moving_ = false;
};
