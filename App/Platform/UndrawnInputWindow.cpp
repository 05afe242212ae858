#include "Platform/UndrawnInputWindow.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "Platform/IslandWindowHints.h"
#include "Platform/XcbConnection.h"

namespace {

// The drag protocol's version the window speaks.
constexpr uint32_t kXdndVersion = 5;

}  // namespace

UndrawnInputWindow::UndrawnInputWindow(QObject* parent) : QObject(parent) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto connection = std::make_unique<XcbConnection>();
  if (!connection->isOpen()) return;
  xcb_connection_t* c = connection->get();
  window_ = xcb_generate_id(c);
  // Unmanaged like the island's window; its own presses are taken here and dropped, so that
  // they reach neither a window below nor the root window's owner (a window manager's menu).
  const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection->root(), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                    XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, connection->atom("XdndAware"),
                      XCB_ATOM_ATOM, 32, 1, &kXdndVersion);
  xcb_flush(c);
  enter_ = connection->atom("XdndEnter");
  position_ = connection->atom("XdndPosition");
  drop_ = connection->atom("XdndDrop");
  status_ = connection->atom("XdndStatus");
  finished_ = connection->atom("XdndFinished");
  connection_ = std::move(connection);
  connection_->listen([this](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
      handleClientMessage(reinterpret_cast<const xcb_client_message_event_t&>(event));
    }
  });
}

UndrawnInputWindow::~UndrawnInputWindow() {
  if (!connection_) return;
  xcb_destroy_window(connection_->get(), window_);
  xcb_flush(connection_->get());
}

void UndrawnInputWindow::cover(const QWindow& above, const QRegion& region) {
  if (!connection_) return;
  if (region.isEmpty() || !above.isVisible()) {
    hide();
    return;
  }
  xcb_connection_t* c = connection_->get();
  // Where Qt puts the window in device pixels: each screen keeps its top-left corner and
  // scales the rest of it.
  const qreal ratio = above.devicePixelRatio();
  const QRect frame = above.geometry();
  const QPoint screenOrigin = above.screen() ? above.screen()->geometry().topLeft() : QPoint();
  const QPointF origin = screenOrigin + QPointF(frame.topLeft() - screenOrigin) * ratio;
  const uint32_t geometry[] = {
      static_cast<uint32_t>(std::lround(origin.x())), static_cast<uint32_t>(std::lround(origin.y())),
      static_cast<uint32_t>(std::ceil(frame.width() * ratio)),
      static_cast<uint32_t>(std::ceil(frame.height() * ratio)),
      static_cast<uint32_t>(above.winId()), XCB_STACK_MODE_BELOW};
  xcb_configure_window(c, window_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_SIBLING |
                           XCB_CONFIG_WINDOW_STACK_MODE,
                       geometry);
  const QRegion shape = IslandWindowHints::toDevicePixels(region, ratio);
  if (shape != shape_) {
    shape_ = shape;
    // An InputOnly window takes input over its bounding shape.
    IslandWindowHints::Native::setVisibleShape(c, window_, shape_);
  }
  if (!mapped_) {
    mapped_ = true;
    xcb_map_window(c, window_);
  }
  xcb_flush(c);
}

void UndrawnInputWindow::hide() {
  if (!connection_ || !mapped_) return;
  mapped_ = false;
  xcb_unmap_window(connection_->get(), window_);
  xcb_flush(connection_->get());
}

void UndrawnInputWindow::handleClientMessage(const xcb_client_message_event_t& message) {
  if (message.window != window_ || message.format != 32) return;
  const uint32_t* data = message.data.data32;
  const uint32_t source = data[0];
  if (message.type == enter_) {
    QStringList types;
    for (int i = 2; i < 5; ++i) {
      const QString type = connection_->atomName(data[i]);
      if (!type.isEmpty()) types << type;
    }
    Q_EMIT dragEntered(types);
  } else if (message.type == position_) {
    refuse(source, status_);
  } else if (message.type == drop_) {
    refuse(source, finished_);
  }
}

void UndrawnInputWindow::refuse(uint32_t source, uint32_t answer) {
  xcb_client_message_event_t reply{};
  reply.response_type = XCB_CLIENT_MESSAGE;
  reply.format = 32;
  reply.window = source;
  reply.type = answer;
  reply.data.data32[0] = window_;
  // Not taken; for a status, with positions wanted wherever the pointer goes.
  reply.data.data32[1] = answer == status_ ? 2 : 0;
  xcb_send_event(connection_->get(), 0, source, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&reply));
  xcb_flush(connection_->get());
}
