#include "Platform/WindowCoverage.h"

#include <QGuiApplication>
#include <QRect>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "Platform/XcbConnection.h"

namespace {

// Structure changes come in bursts (a window manager maps a frame, reparents, configures and
// restacks); one look after the burst is enough.
constexpr int kCoverageSettleMs = 30;

// Windows above ours looked at together; the first share that covers ends the look.
constexpr int kCoverageLookChunk = 64;
// Windows read in one look for whether they are full-screen, children included.
constexpr size_t kMaxCoverageReadWindows = 4096;
// The pause before the next look, as a multiple of how long the last one took, and its most.
constexpr qint64 kCoveragePauseFactor = 4;
constexpr qint64 kMaxCoveragePauseMs = 1000;

// Whether the _NET_WM_STATE asked for by `cookie` holds `fullscreen`.
bool isFullscreenReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                       xcb_atom_t fullscreen) {
  auto reply = ownXcbReply(xcb_get_property_reply(c, cookie, nullptr));
  if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    if (atoms[i] == fullscreen) return true;
  }
  return false;
}

// Whether any of `windows` is a full-screen client, or a window manager's frame around one.
// All are asked at once: two round trips whatever their number.
bool anyHoldsFullscreenClient(xcb_connection_t* c, const std::vector<xcb_window_t>& windows,
                              xcb_atom_t state, xcb_atom_t fullscreen) {
  const size_t count = std::min(windows.size(), kMaxCoverageReadWindows);
  std::vector<xcb_get_property_cookie_t> states;
  std::vector<xcb_query_tree_cookie_t> trees;
  for (size_t i = 0; i < count; ++i) {
    states.push_back(xcb_get_property(c, 0, windows[i], state, XCB_ATOM_ATOM, 0, 64));
    trees.push_back(xcb_query_tree(c, windows[i]));
  }
  bool found = false;
  for (const auto& cookie : states) found = isFullscreenReply(c, cookie, fullscreen) || found;
  std::vector<xcb_get_property_cookie_t> childStates;
  for (const auto& cookie : trees) {
    auto tree = ownXcbReply(xcb_query_tree_reply(c, cookie, nullptr));
    if (!tree || found) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int length = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < length && childStates.size() < kMaxCoverageReadWindows; ++i) {
      childStates.push_back(xcb_get_property(c, 0, children[i], state, XCB_ATOM_ATOM, 0, 64));
    }
  }
  for (const auto& cookie : childStates) found = isFullscreenReply(c, cookie, fullscreen) || found;
  return found;
}

}  // namespace

WindowCoverage::WindowCoverage(uint32_t window, QObject* parent)
    : QObject(parent), window_(window) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) start({});
}

WindowCoverage::WindowCoverage(const QByteArray& display, uint32_t window, QObject* parent)
    : QObject(parent), window_(window) {
  start(display);
}

WindowCoverage::~WindowCoverage() = default;

void WindowCoverage::start(const QByteArray& display) {
  auto connection = std::make_unique<XcbConnection>(display);
  if (!connection->isOpen() || !window_) return;
  xcb_connection_t* c = connection->get();
  const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, connection->root(), XCB_CW_EVENT_MASK, &rootMask);
  const uint32_t windowMask = XCB_EVENT_MASK_VISIBILITY_CHANGE;
  xcb_change_window_attributes(c, window_, XCB_CW_EVENT_MASK, &windowMask);
  xcb_flush(c);
  connection_ = std::move(connection);
  connection_->listen([this](const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
      case XCB_VISIBILITY_NOTIFY: {
        const auto& visibility = reinterpret_cast<const xcb_visibility_notify_event_t&>(event);
        if (visibility.window != window_) break;
        obscured_ = visibility.state == XCB_VISIBILITY_FULLY_OBSCURED;
        update();
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        const auto& unmap = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
        // Mapped again, the server reports the window's visibility afresh.
        if (unmap.window == window_) obscured_ = false;
        scheduleCheck();
        break;
      }
      case XCB_MAP_NOTIFY:
      case XCB_CONFIGURE_NOTIFY:
      case XCB_CIRCULATE_NOTIFY:
      case XCB_DESTROY_NOTIFY:
      case XCB_REPARENT_NOTIFY:
        scheduleCheck();
        break;
      default:
        break;
    }
  });
  scheduleCheck();
}

void WindowCoverage::scheduleCheck() {
  if (checkQueued_) return;
  checkQueued_ = true;
  // However fast the changes come, looks take a bounded share of the main thread: the pause
  // after one is several times as long as the look itself took.
  const qint64 pause = std::max<qint64>(kCoverageSettleMs, kCoveragePauseFactor * lastCheckMs_);
  QTimer::singleShot(int(std::min<qint64>(pause, kMaxCoveragePauseMs)), this, [this] {
    checkQueued_ = false;
    QElapsedTimer timer;
    timer.start();
    coveredAbove_ = isContainedFromAbove();
    lastCheckMs_ = timer.elapsed();
    update();
  });
}

bool WindowCoverage::isContainedFromAbove() const {
  xcb_connection_t* c = connection_->get();
  // Asked together: one round trip to a server that may be slow to answer.
  const auto treeCookie = xcb_query_tree(c, connection_->root());
  const auto ourAttributesCookie = xcb_get_window_attributes(c, window_);
  const auto ourGeometryCookie = xcb_get_geometry(c, window_);
  auto tree = ownXcbReply(xcb_query_tree_reply(c, treeCookie, nullptr));
  auto ourAttributes =
      ownXcbReply(xcb_get_window_attributes_reply(c, ourAttributesCookie, nullptr));
  auto ourGeometry = ownXcbReply(xcb_get_geometry_reply(c, ourGeometryCookie, nullptr));
  // The replies may have read events into xcb's queue without waking the loop.
  connection_->drainLater();
  if (!tree || !ourAttributes || !ourGeometry ||
      ourAttributes->map_state != XCB_MAP_STATE_VIEWABLE) {
    return false;
  }
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  int ours = -1;
  for (int i = 0; i < count; ++i) {
    if (children[i] == window_) ours = i;
  }
  if (ours < 0 || ours == count - 1) return false;  // gone, not top-level, or on top
  const QRect ourRect(ourGeometry->x, ourGeometry->y, ourGeometry->width, ourGeometry->height);

  // Children come bottom to top: only those after ours are above it. They are looked at from
  // the top down, a share at a time, and the first that covers ends the look, however many
  // windows lie under it.
  for (int to = count; to > ours + 1; to -= kCoverageLookChunk) {
    const int from = std::max(ours + 1, to - kCoverageLookChunk);
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = from; i < to; ++i) {
      attributes.push_back(xcb_get_window_attributes(c, children[i]));
      geometries.push_back(xcb_get_geometry(c, children[i]));
    }
    std::vector<xcb_window_t> seeThrough;  // contain ours but may let it show
    bool covered = false;
    for (size_t i = 0; i < attributes.size(); ++i) {
      auto attr = ownXcbReply(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
      auto geometry = ownXcbReply(xcb_get_geometry_reply(c, geometries[i], nullptr));
      if (covered || !attr || !geometry) continue;
      if (attr->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      if (attr->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
      const QRect rect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                       geometry->height + 2 * geometry->border_width);
      if (!rect.contains(ourRect)) continue;
      if (geometry->depth == 32) {
        seeThrough.push_back(children[from + int(i)]);
      } else {
        covered = true;
      }
    }
    if (!covered && !seeThrough.empty()) {
      covered = anyHoldsFullscreenClient(c, seeThrough, connection_->atom("_NET_WM_STATE"),
                                         connection_->atom("_NET_WM_STATE_FULLSCREEN"));
    }
    connection_->drainLater();
    if (covered) return true;
  }
  return false;
}

void WindowCoverage::update() {
  const bool covered = obscured_ || coveredAbove_;
  if (covered == covered_) return;
  covered_ = covered;
  Q_EMIT coveredChanged();
}
