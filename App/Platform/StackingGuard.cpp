#include "Platform/StackingGuard.h"

#include <QGuiApplication>
#include <QRect>
#include <QTimer>
#include <cstdlib>
#include <vector>

#include "Platform/XcbConnection.h"

namespace {

constexpr int kMaxRaisesPerSecond = 5;
// Structure changes come in bursts (a window manager maps a frame, reparents, configures and
// restacks); one check after the burst is enough.
constexpr int kSettleMs = 30;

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
  // Another client's mask on the root does not disturb ours: each client has its own.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection->get(), connection->root(), XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection->get());
  connection_ = std::move(connection);
  connection_->listen([this](const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
      case XCB_MAP_NOTIFY: {
        const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (map.window != window_) scheduleCheck();
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (configure.window != window_) scheduleCheck();
        break;
      }
      case XCB_CIRCULATE_NOTIFY:
        scheduleCheck();
        break;
      default:
        break;
    }
  });
  recentSince_.start();
}

void StackingGuard::raise() {
  if (!connection_) return;
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection_->get(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  xcb_flush(connection_->get());
}

void StackingGuard::scheduleCheck() {
  if (checkQueued_) return;
  checkQueued_ = true;
  QTimer::singleShot(kSettleMs, this, [this] {
    checkQueued_ = false;
    check();
  });
}

bool StackingGuard::isCovered() const {
  if (!connection_) return false;
  xcb_connection_t* c = connection_->get();
  auto tree = ownXcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, connection_->root()), nullptr));
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  int ours = -1;
  for (int i = 0; i < count; ++i) {
    if (children[i] == window_) ours = i;
  }
  if (ours < 0) return false;  // unmapped, gone, or not a child of the root

  auto ourGeometry = ownXcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr));
  auto rootGeometry =
      ownXcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, connection_->root()), nullptr));
  if (!ourGeometry || !rootGeometry) return false;
  const QRect rootArea(0, 0, rootGeometry->width, rootGeometry->height);
  const QRect ourRect(ourGeometry->x, ourGeometry->y, ourGeometry->width, ourGeometry->height);

  // Children come bottom to top: only those after ours are above it. Ask for all at once.
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  std::vector<xcb_get_geometry_cookie_t> geometries;
  for (int i = ours + 1; i < count; ++i) {
    attributes.push_back(xcb_get_window_attributes(c, children[i]));
    geometries.push_back(xcb_get_geometry(c, children[i]));
  }
  bool covered = false;
  for (size_t i = 0; i < attributes.size(); ++i) {
    auto attr = ownXcbReply(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
    auto geometry = ownXcbReply(xcb_get_geometry_reply(c, geometries[i], nullptr));
    if (covered || !attr || !geometry) continue;
    if (attr->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    if (attr->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
    const QRect rect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                     geometry->height + 2 * geometry->border_width);
    if (!rect.intersects(ourRect)) continue;
    // Some window managers (i3) make their frames unmanaged too; a frame that large is a
    // window, where menus and tooltips are small.
    covered = !attr->override_redirect ||
              qint64(rect.width()) * rect.height() * 2 >= qint64(rootArea.width()) * rootArea.height();
  }
  // The replies above may have read events into xcb's queue without waking the loop.
  connection_->drainLater();
  return covered;
}

void StackingGuard::check() {
  if (!isCovered()) return;
  if (recentSince_.elapsed() > 1000) {
    recentSince_.restart();
    recentRaises_ = 0;
  }
  if (recentRaises_ >= kMaxRaisesPerSecond) return;
  ++recentRaises_;
  ++guardRaises_;
  raise();
  Q_EMIT raisedOverCover();
}
