#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

class NotchStateMachine;
class QWindow;

// The island's view of the application's own events, through an application-wide event
// filter: pointer events that reach any window of the application (the island's window
// included), Escape pressed in any of them, the pointer leaving the island's window, and the
// island's window losing the keyboard. A press on the island's window that opens the island
// goes no further, nor does its release. Made by the controller; the machine must outlive it.
// Main thread only.
class LocalEventMonitor : public QObject {
  Q_OBJECT

 public:
  // `leaveMeansGone`: the desktop's pointer events stop at our windows (XWayland), so leaving
  // the island's window also tells the machine that the pointer is gone (pointerLeft()), and
  // entering it again that it is back (pointerEntered()). A leave that comes just after the
  // window moved or changed size is held a moment first: a compositor may report the pointer
  // gone while it catches up with the window's new place under a still pointer, and enter it
  // again once it has, or once the window changes again: meanwhile the window is made a
  // pixel wider, which the island's surface (QuickIslandSurface) puts back at once. A leave
  // that comes as the pointer moves tells the machine so (pointerLeft(moving)).
  //
  // There a leave can also go unreported or be taken back by enters the compositor replays.
  // The X server places the pointer over our window only while the compositor gives it the
  // pointer there, so while the machine follows the pointer over the island the server is
  // asked every few hundred milliseconds (`pointerOnPanel`; null means it cannot tell): two
  // answers in a row that place the pointer elsewhere are taken for a leave, also where the
  // island shrank away from a still pointer, as a held leave is. An answer that places it on
  // the window proves nothing: after replayed enters (kwin_wayland) the server keeps a place
  // the pointer has long left.
  using PointerQuery = std::function<std::optional<bool>()>;
  LocalEventMonitor(NotchStateMachine& machine, QWindow* panel, QObject* parent = nullptr);
  LocalEventMonitor(NotchStateMachine& machine, QWindow* panel, bool leaveMeansGone,
                    QObject* parent, PointerQuery pointerOnPanel = {});
  ~LocalEventMonitor() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  // The pointer entered or left the island's window, once the machine has handled it.
  void pointerCrossed();

 private:
  // Where a pointer event on the island's window happened; none for other windows.
  std::optional<QPointF> onPanelAt(const QObject* watched, const QEvent* event) const;
  void leave();
  // Starts asking the server where the pointer is, while the machine follows it over the island.
  void watchPointer();
  void checkPointer();

  NotchStateMachine& machine_;
  const QPointer<QWindow> panel_;
  const bool leaveMeansGone_;
  bool swallowRelease_ = false;  // the press that opened the island was taken here
  QElapsedTimer sinceReshape_;    // since the island's window last moved or changed size
  QTimer heldLeave_;              // a leave that came while the compositor may be catching up
  const PointerQuery pointerOnPanel_;
  QTimer pointerCheck_;           // asks the server while the machine follows the pointer
  int elsewhereAnswers_ = 0;      // answers in a row that placed the pointer elsewhere
};
