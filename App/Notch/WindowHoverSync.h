#pragma once

#include <QObject>
#include <QPointer>

class QQuickWindow;

// Keeps Qt Quick's idea of where the pointer rests in a window in step with the window's
// moves and resizes. Qt Quick remembers the pointer's last place in window coordinates and,
// whenever items move, hovers again whatever lies there; a window that moves or grows under a
// still pointer would hover (and show the help tag of) an item the pointer is not on, until
// the pointer moves. After each change of the window's geometry the pointer's real place is
// handed to the window as a hover, which leaves every item the pointer is not on. Nothing is
// sent while a button is held (a press or drag in progress keeps its own place): a change
// made meanwhile (a click that opens the island) is made up for once the buttons are
// released, wherever the release goes and whoever takes it. Made for one window, owned by it
// (its parent). Main thread only.
class WindowHoverSync : public QObject {
  Q_OBJECT

 public:
  explicit WindowHoverSync(QQuickWindow* window);

 protected:
  // Watches the application's events for the release while a sync waits for one.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();

  QPointer<QQuickWindow> window_;
  // The geometry changed while a button was held; the application's events are watched.
  bool syncAfterRelease_ = false;
};
