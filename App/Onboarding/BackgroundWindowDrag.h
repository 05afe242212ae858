#pragma once

#include <QPoint>

class QMouseEvent;
class QWindow;

// Moves a window by a drag on its background (a press that none of its items took), as its
// title bar would: through the window manager's own move where there is one (X11 window
// managers, Wayland compositors), and by moving the window along with the pointer where there
// is none. Fed every mouse event of the window after the window's own delivery; main thread.
class BackgroundWindowDrag {
 public:
  explicit BackgroundWindowDrag(QWindow& window) : window_(window) {}

  // A left press that no item of the window took (`taken` false) arms the drag.
  void pressed(const QMouseEvent& event, bool taken);
  // Once the pointer has gone the platform's drag distance, the move starts.
  void moved(const QMouseEvent& event);
  void released(const QMouseEvent& event);

 private:
  enum class State { idle, armed, following };

  QWindow& window_;
  State state_ = State::idle;
  QPoint pressedAt_;    // global, in the window's device-independent pixels
  QPoint windowStart_;  // the window's position at the press
};
