#include "Notch/LocalEventMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include "Notch/NotchStateMachine.h"
#include "Platform/IslandWindowHints.h"
#include "Platform/XWaylandPresence.h"

namespace {

// How soon after the island's window moved or changed size a leave may be the compositor
// catching up, how long such a leave waits for the pointer to enter again, and when the
// compositor is asked to look again. A busy compositor may take over a second to look again;
// asking it more often does not help (kwin_wayland answers a window that keeps changing with
// crossings of its own).
constexpr int kReshapeMilliseconds = 300;
constexpr int kHeldLeaveMilliseconds = 1500;
constexpr int kNudgeMilliseconds = 150;
// How soon after the pointer's last move over the island's window a leave comes on its way.
constexpr int kMovingMilliseconds = 100;
// How often the server is asked where the pointer is while it should be over the island, and
// how many answers in a row that place it elsewhere make a leave.
constexpr int kPointerCheckMilliseconds = 250;
constexpr int kElsewhereAnswers = 2;

}  // namespace

LocalEventMonitor::LocalEventMonitor(NotchStateMachine& machine, QWindow* panel, QObject* parent)
    : LocalEventMonitor(machine, panel, XWaylandPresence::isActive(), parent,
                        [panel] { return IslandWindowHints::hasPointer(panel); }) {}

LocalEventMonitor::LocalEventMonitor(NotchStateMachine& machine, QWindow* panel,
                                     bool leaveMeansGone, QObject* parent,
                                     PointerQuery pointerOnPanel)
    : QObject(parent),
      machine_(machine),
      panel_(panel),
      leaveMeansGone_(leaveMeansGone),
      pointerOnPanel_(std::move(pointerOnPanel)) {
  pointerCheck_.setInterval(kPointerCheckMilliseconds);
  connect(&pointerCheck_, &QTimer::timeout, this, [this] { checkPointer(); });
  QCoreApplication::instance()->installEventFilter(this);
  heldLeave_.setSingleShot(true);
  heldLeave_.setInterval(kHeldLeaveMilliseconds);
  connect(&heldLeave_, &QTimer::timeout, this, [this] { machine_.pointerLeft(); });
  if (panel_ && leaveMeansGone_) {
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                         &QWindow::heightChanged}) {
      connect(panel_, changed, this, [this] { sinceReshape_.start(); });
    }
  }
}

LocalEventMonitor::~LocalEventMonitor() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

std::optional<QPointF> LocalEventMonitor::onPanelAt(const QObject* watched,
                                                    const QEvent* event) const {
  if (watched != panel_) return std::nullopt;
  return static_cast<const QMouseEvent*>(event)->globalPosition();
}

bool LocalEventMonitor::eventFilter(QObject* watched, QEvent* event) {
  // Events reach a window first and its widgets or items after; looking at windows only sees
  // each event once.
  if (!watched->isWindowType()) return false;
  using Event = NotchStateMachine::Event;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape && machine_.handleEscape()) return true;
      machine_.handle(Event::key);
      break;
    }
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        machine_.endEditingIfClickedAway();
        const int opened = machine_.openCount();
        machine_.handle(Event::pressed, onPanelAt(watched, event));
        // The click that opens the island only opens it: the open island's header, now
        // under the pointer, must not take the same press and its release.
        if (watched == panel_ && machine_.openCount() != opened) {
          swallowRelease_ = true;
          return true;
        }
      }
      break;
    case QEvent::MouseButtonRelease:
      if (swallowRelease_ && watched == panel_ &&
          static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        swallowRelease_ = false;
        return true;
      }
      break;
    case QEvent::MouseMove:
      machine_.handle((static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)
                          ? Event::dragged
                          : Event::moved,
                      onPanelAt(watched, event));
      if (watched == panel_ && leaveMeansGone_) watchPointer();
      break;
    case QEvent::Leave:
      if (watched != panel_) break;
      leave();
      Q_EMIT pointerCrossed();
      break;
    case QEvent::Enter:
      if (watched != panel_) break;
      heldLeave_.stop();
      if (leaveMeansGone_) {
        // Qt's own enter events carry where the pointer came in; one sent by hand may not.
        const auto* enter = dynamic_cast<const QEnterEvent*>(event);
        machine_.pointerEntered(enter ? std::optional<QPointF>(enter->globalPosition())
                                      : std::nullopt);
        watchPointer();
      }
      Q_EMIT pointerCrossed();
      break;
    case QEvent::FocusOut:
      if (watched == panel_) machine_.endEditing();
      break;
    default:
      break;
  }
  return false;
}

void LocalEventMonitor::leave() {
  // Without the desktop's pointer events, leaving the island's window is the only sign that
  // the pointer left the island. The window also reports a leave when the island shrinks
  // away from a still pointer, which the machine has seen to as the island changed size.
  const bool moving = machine_.hasPointerMoved() || machine_.hasMovedWithin(kMovingMilliseconds);
  if (machine_.hasPointerMoved()) machine_.handle(NotchStateMachine::Event::moved);
  if (!leaveMeansGone_) return;
  if (sinceReshape_.isValid() && sinceReshape_.elapsed() < kReshapeMilliseconds) {
    heldLeave_.start();
    // A compositor that has caught up looks again where the pointer is only once the window
    // changes: it is made a pixel wider, which the island's surface puts back.
    QTimer::singleShot(kNudgeMilliseconds, this, [this] {
      if (heldLeave_.isActive() && panel_) panel_->resize(panel_->width() + 1, panel_->height());
    });
    return;
  }
  machine_.pointerLeft(moving);
}

void LocalEventMonitor::watchPointer() {
  if (!pointerOnPanel_ || pointerCheck_.isActive()) return;
  elsewhereAnswers_ = 0;
  pointerCheck_.start();
}

void LocalEventMonitor::checkPointer() {
  if (heldLeave_.isActive()) return;
  if (!machine_.followsPointerOnIsland()) {
    // A motion that the desktop reports late may bring a pointer that left back: the checks go
    // on, without asking, while the island shows.
    elsewhereAnswers_ = 0;
    if (!machine_.isShown()) pointerCheck_.stop();
    return;
  }
  const std::optional<bool> onPanel = pointerOnPanel_();
  if (!onPanel.has_value() || *onPanel) {
    elsewhereAnswers_ = 0;
    return;
  }
  if (++elsewhereAnswers_ < kElsewhereAnswers) return;
  elsewhereAnswers_ = 0;
  machine_.pointerLeft(false);
  Q_EMIT pointerCrossed();
}
