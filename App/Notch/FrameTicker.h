#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <functional>

// Drives a moving item at most 30 times a second, and only while the item is on screen (its
// effective visibility, a visible window, a non-empty size) and the item says it moves.
// Every tick calls `onTick`, which updates the item's state and asks for a repaint. While
// stopped, nothing runs at all. Main thread.
class FrameTicker : public QObject {
  Q_OBJECT

 public:
  // A whole number of milliseconds no shorter than 1/30 s.
  static constexpr int kIntervalMs = 34;

  FrameTicker(QQuickItem* item, std::function<void()> onTick);
  // Whether the item has something to move. The ticker also runs only while it is shown.
  void setMoving(bool moving);
  // Called by the item on visibility, window and size changes.
  void refresh();
  bool isRunning() const { return timer_.isActive(); }

 private:
  bool isShown() const;

  QQuickItem* const item_;  // owns the ticker
  const std::function<void()> onTick_;
  QTimer timer_;
  QPointer<QQuickWindow> window_;
  bool moving_ = false;
};
