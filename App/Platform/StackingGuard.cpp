#include "Platform/StackingGuard.h"

#include <QGuiApplication>
#include <QRect>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Platform/XcbConnection.h"

namespace {

constexpr int kMaxRaisesPerSecond = 5;
// Structure changes come in bursts (a window manager maps a frame, reparents, configures and
// restacks); one check after the burst is enough.
constexpr int kSettleMs = 30;
// A frame's client sits one or two levels down (some window managers wrap it once more); a
// locker may hold a tree of its own, which is not read further.
constexpr int kFrameDepth = 3;
constexpr size_t kMaxFrameWindows = 64;
// Descendants of all large unmanaged windows read in one look, and windows remembered as
// followed (see holdManagedClients).
constexpr size_t kMaxReadWindows = 4096;
constexpr size_t kMaxFollowed = 16384;
// Windows above ours looked at together when a locker among them ends the look.
constexpr int kLookChunk = 64;
// The pause before the next check, as a multiple of how long the last one took, and its most.
constexpr qint64 kPauseFactor = 4;
constexpr qint64 kMaxPauseMs = 1000;

bool isLarge(const QRect& rect, const QRect& rootArea) {
  return qint64(rect.width()) * rect.height() * 2 >= qint64(rootArea.width()) * rootArea.height();
}

}  // namespace

StackingGuard::StackingGuard(uint32_t window, QObject* parent) : QObject(parent), window_(window) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) start({});
}

StackingGuard::StackingGuard(const QByteArray& display, uint32_t window, QObject* parent)
    : QObject(parent), window_(window) {
  start(display);
}

StackingGuard::~StackingGuard() = default;

void StackingGuard::start(const QByteArray& display) {
  auto connection = std::make_unique<XcbConnection>(display);
  if (!connection->isOpen() || !window_) return;
  wmState_ = connection->atom("WM_STATE");
  // Another client's mask on the root does not disturb ours: each client has its own.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection->get(), connection->root(), XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection->get());
  connection_ = std::move(connection);
  connection_->listen([this](const xcb_generic_event_t& event) {
    // Changes of our own window are ours; every other change of the stacking (a window mapped,
    // moved, restacked, gone, a client put into a frame or given WM_STATE) is looked at.
    switch (event.response_type & 0x7f) {
      case XCB_MAP_NOTIFY:
        if (reinterpret_cast<const xcb_map_notify_event_t&>(event).window != window_)
          scheduleCheck();
        break;
      case XCB_UNMAP_NOTIFY:
        if (reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window != window_)
          scheduleCheck();
        break;
      case XCB_CONFIGURE_NOTIFY:
        if (reinterpret_cast<const xcb_configure_notify_event_t&>(event).window != window_) {
          scheduleCheck();
        }
        break;
      case XCB_DESTROY_NOTIFY:
        followed_.erase(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
        scheduleCheck();
        break;
      case XCB_REPARENT_NOTIFY:
      case XCB_CIRCULATE_NOTIFY:
        scheduleCheck();
        break;
      case XCB_PROPERTY_NOTIFY:
        if (reinterpret_cast<const xcb_property_notify_event_t&>(event).atom == wmState_) {
          scheduleCheck();
        }
        break;
      default:
        break;
    }
  });
  recentSince_.start();
}

void StackingGuard::setScreenLocked(bool locked) {
  if (screenLocked_ == locked) return;
  screenLocked_ = locked;
  // Whatever was stacked over the window while the screen was locked is looked at now.
  if (!locked) scheduleCheck();
}

void StackingGuard::raise() {
  if (!connection_ || screenLocked_) return;
  const Stacking stacking = readStacking(false, true);
  if (stacking.onTop || stacking.lockerAbove) return;
  stackOnTop();
}

void StackingGuard::stackOnTop() {
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection_->get(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  xcb_flush(connection_->get());
}

void StackingGuard::placeUnderLocker() {
  if (!connection_) return;
  const xcb_window_t locker = readStacking(true).lockerBelow;
  // A large unmanaged window below may also be a program's backdrop; a locker holds the
  // keyboard. Asked only here, as asking takes the keyboard for a moment when no one holds it.
  if (locker == XCB_WINDOW_NONE || !keyboardHeldElsewhere()) return;
  const uint32_t values[] = {locker, XCB_STACK_MODE_BELOW};
  xcb_configure_window(connection_->get(), window_,
                       XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  xcb_flush(connection_->get());
}

bool StackingGuard::keyboardHeldElsewhere() const {
  xcb_connection_t* c = connection_->get();
  auto grab = ownXcbReply(
      xcb_grab_keyboard_reply(c,
                              xcb_grab_keyboard(c, 0, connection_->root(), XCB_CURRENT_TIME,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                              nullptr));
  if (!grab) return false;
  if (grab->status == XCB_GRAB_STATUS_SUCCESS) {
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
    return false;
  }
  return grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED || grab->status == XCB_GRAB_STATUS_FROZEN;
}

void StackingGuard::scheduleCheck() {
  if (checkQueued_) return;
  checkQueued_ = true;
  // However fast the changes come, checks take a bounded share of the main thread: the pause
  // after one is several times as long as the check itself took.
  const qint64 pause = std::max<qint64>(kSettleMs, kPauseFactor * lastCheckMs_);
  QTimer::singleShot(int(std::min<qint64>(pause, kMaxPauseMs)), this, [this] {
    checkQueued_ = false;
    QElapsedTimer timer;
    timer.start();
    check();
    lastCheckMs_ = timer.elapsed();
  });
}

bool StackingGuard::isCovered() const { return readStacking(false).covered; }

bool StackingGuard::isBelowLocker() const { return readStacking(false, true).lockerAbove; }

std::vector<bool> StackingGuard::holdManagedClients(
    const std::vector<xcb_window_t>& frames) const {
  // Level by level across all frames at once: a few round trips whatever their number.
  xcb_connection_t* c = connection_->get();
  std::vector<bool> managed(frames.size(), false);
  std::vector<std::vector<xcb_window_t>> read(frames.size());
  std::vector<std::vector<xcb_window_t>> level(frames.size());
  for (size_t f = 0; f < frames.size(); ++f) level[f] = {frames[f]};
  size_t budget = kMaxReadWindows;
  for (int depth = 0; depth < kFrameDepth; ++depth) {
    std::vector<std::pair<size_t, xcb_query_tree_cookie_t>> trees;
    for (size_t f = 0; f < frames.size(); ++f) {
      if (managed[f]) continue;
      for (const xcb_window_t window : level[f]) trees.emplace_back(f, xcb_query_tree(c, window));
    }
    if (trees.empty()) break;
    std::vector<std::vector<xcb_window_t>> next(frames.size());
    for (const auto& [f, cookie] : trees) {
      auto tree = ownXcbReply(xcb_query_tree_reply(c, cookie, nullptr));
      if (!tree) continue;
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      const int count = xcb_query_tree_children_length(tree.get());
      for (int i = 0; i < count && read[f].size() + next[f].size() < kMaxFrameWindows && budget;
           ++i, --budget) {
        next[f].push_back(children[i]);
      }
    }
    std::vector<std::pair<size_t, xcb_get_property_cookie_t>> states;
    for (size_t f = 0; f < frames.size(); ++f) {
      for (const xcb_window_t window : next[f]) {
        states.emplace_back(f, xcb_get_property(c, 0, window, wmState_, XCB_ATOM_ANY, 0, 0));
      }
    }
    for (const auto& [f, cookie] : states) {
      auto state = ownXcbReply(xcb_get_property_reply(c, cookie, nullptr));
      if (state && state->type != XCB_ATOM_NONE) managed[f] = true;
    }
    for (size_t f = 0; f < frames.size(); ++f) {
      read[f].insert(read[f].end(), next[f].begin(), next[f].end());
      level[f] = std::move(next[f]);
    }
  }
  // A window manager may put its client into the frame, or give it WM_STATE, a little after
  // it maps the frame: follow both, so that the frame counts once it holds a managed client.
  // Each window is asked once; the set is forgotten when it grows large (asking again costs
  // nothing but the request).
  if (followed_.size() > kMaxFollowed) followed_.clear();
  const uint32_t frameMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  const uint32_t childMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  for (size_t f = 0; f < frames.size(); ++f) {
    if (managed[f]) continue;
    if (followed_.insert(frames[f]).second) {
      xcb_change_window_attributes(c, frames[f], XCB_CW_EVENT_MASK, &frameMask);
    }
    for (const xcb_window_t window : read[f]) {
      if (followed_.insert(window).second) {
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &childMask);
      }
    }
  }
  xcb_flush(c);
  return managed;
}

StackingGuard::Stacking StackingGuard::readStacking(bool lookBelow, bool stopAtLocker) const {
  Stacking result;
  if (!connection_) return result;
  xcb_connection_t* c = connection_->get();
  // Asked together: one round trip to a server that may be slow to answer.
  const auto treeCookie = xcb_query_tree(c, connection_->root());
  const auto ourAttributesCookie = xcb_get_window_attributes(c, window_);
  const auto ourGeometryCookie = xcb_get_geometry(c, window_);
  const auto rootGeometryCookie = xcb_get_geometry(c, connection_->root());
  auto tree = ownXcbReply(xcb_query_tree_reply(c, treeCookie, nullptr));
  auto ourAttributes =
      ownXcbReply(xcb_get_window_attributes_reply(c, ourAttributesCookie, nullptr));
  auto ourGeometry = ownXcbReply(xcb_get_geometry_reply(c, ourGeometryCookie, nullptr));
  auto rootGeometry = ownXcbReply(xcb_get_geometry_reply(c, rootGeometryCookie, nullptr));
  if (!tree || !ourAttributes || !ourGeometry || !rootGeometry) {
    connection_->drainLater();
    return result;
  }
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  int ours = -1;
  for (int i = 0; i < count; ++i) {
    if (children[i] == window_) ours = i;
  }
  if (ours < 0) {  // gone, or not a child of the root
    connection_->drainLater();
    return result;
  }
  result.onTop = ours == count - 1;
  const bool shown = ourAttributes->map_state == XCB_MAP_STATE_VIEWABLE;
  const QRect rootArea(0, 0, rootGeometry->width, rootGeometry->height);
  const QRect ourRect(ourGeometry->x, ourGeometry->y, ourGeometry->width, ourGeometry->height);

  // Looks at the children [from, to), asked for all at once.
  const auto look = [&](int from, int to) {
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = from; i < to; ++i) {
      attributes.push_back(xcb_get_window_attributes(c, children[i]));
      geometries.push_back(xcb_get_geometry(c, children[i]));
    }
    std::vector<std::pair<xcb_window_t, bool>> largeUnmanaged;  // window, above ours
    for (int i = from; i < to; ++i) {
      auto attr =
          ownXcbReply(xcb_get_window_attributes_reply(c, attributes[size_t(i - from)], nullptr));
      auto geometry = ownXcbReply(xcb_get_geometry_reply(c, geometries[size_t(i - from)], nullptr));
      if (i == ours || !attr || !geometry) continue;
      if (attr->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      if (attr->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
      const QRect rect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                       geometry->height + 2 * geometry->border_width);
      if (!rect.intersects(ourRect)) continue;
      const bool above = i > ours;
      if (!attr->override_redirect) {
        result.covered = result.covered || (above && shown);
      } else if (isLarge(rect, rootArea) || rect.contains(ourRect)) {
        largeUnmanaged.emplace_back(children[i], above);
      }
    }
    // Menus and tooltips are small: an unmanaged window this large, or one that holds all of
    // ours (a locker's window on one of several monitors), is a window manager's frame when it
    // holds a managed client, and a locker otherwise.
    std::vector<xcb_window_t> frames;
    for (const auto& entry : largeUnmanaged) frames.push_back(entry.first);
    const std::vector<bool> managed = holdManagedClients(frames);
    for (size_t f = 0; f < frames.size(); ++f) {
      const bool above = largeUnmanaged[f].second;
      if (managed[f]) {
        result.covered = result.covered || (above && shown);
      } else if (above) {
        result.lockerAbove = true;
      } else {
        result.lockerBelow = frames[f];  // the highest: a locker lies above a program's backdrop
      }
    }
  };
  if (stopAtLocker && !lookBelow) {
    // From the top down, a share at a time: the first locker above ends the look, however
    // many windows lie under it.
    for (int to = count; to > ours + 1 && !result.lockerAbove; to -= kLookChunk) {
      look(std::max(ours + 1, to - kLookChunk), to);
    }
  } else {
    look(lookBelow ? 0 : ours + 1, count);
  }
  // The replies above may have read events into xcb's queue without waking the loop.
  connection_->drainLater();
  return result;
}

void StackingGuard::check() {
  if (screenLocked_) return;
  const Stacking stacking = readStacking(false, true);
  if (!stacking.covered || stacking.lockerAbove) return;
  if (recentSince_.elapsed() > 1000) {
    recentSince_.restart();
    recentRaises_ = 0;
  }
  if (recentRaises_ >= kMaxRaisesPerSecond) return;
  ++recentRaises_;
  ++guardRaises_;
  stackOnTop();
  Q_EMIT raisedOverCover();
}
