/*
 * Turns XInput2 raw events into pointer signals in two stages. handleEvent() only marks what a
 * batch contained and queues one flush(), which asks the server for position and button state and
 * then emits. Raw events thus serve as wake-ups, while coordinates come from the query and pass
 * through toLogical(). start() sets connection_ only after its checks succeed; without it
 * position() falls back to Qt.
 */
#include "Platform/GlobalPointerMonitor.h"

#include <xcb/xinput.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "Platform/XcbConnection.h"

GlobalPointerMonitor::GlobalPointerMonitor(QObject* parent) : QObject(parent) {}

GlobalPointerMonitor::~GlobalPointerMonitor() = default;

std::unique_ptr<GlobalPointerMonitor> GlobalPointerMonitor::create(QObject* parent) {
  std::unique_ptr<GlobalPointerMonitor> monitor(new GlobalPointerMonitor(parent));
  if (QGuiApplication::platformName() == QLatin1String("xcb")) monitor->start({}, true, 1);
  return monitor;
}

std::unique_ptr<GlobalPointerMonitor> GlobalPointerMonitor::createForDisplay(
    const QByteArray& display, qreal devicePixelRatio, QObject* parent) {
  std::unique_ptr<GlobalPointerMonitor> monitor(new GlobalPointerMonitor(parent));
  // A zero or negative ratio becomes 1, since toLogical() divides by it.
  monitor->start(display, false, devicePixelRatio > 0 ? devicePixelRatio : 1);
  return monitor;
}

std::unique_ptr<GlobalPointerMonitor> GlobalPointerMonitor::createInactive(QObject* parent) {
  return std::unique_ptr<GlobalPointerMonitor>(new GlobalPointerMonitor(parent));
}

bool GlobalPointerMonitor::start(const QByteArray& display, bool useQtScreens,
                                 qreal devicePixelRatio) {
  auto connection = std::make_unique<XcbConnection>(display);
  if (!connection->isOpen()) return false;
  xcb_connection_t* c = connection->get();
  // This reply belongs to the connection's cache and must not be freed, unlike the version reply
  // below.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
  if (!extension || !extension->present) return false;
  // Raw events reach the root window whatever grabs are active from XInput 2.1 on.
  xcb_input_xi_query_version_reply_t* version =
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
  const bool hasXi2 = version && version->major_version >= 2;
  free(version);
  if (!hasXi2) return false;

  // The request reads the mask words directly behind the header, so both sit in one struct;
  // mask_len counts 32-bit words.
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{};
  mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  mask.head.mask_len = 1;
  mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_input_xi_select_events_checked(c, connection->root(), 1, &mask.head));
  if (error) {
    free(error);
    return false;
  }

  // Members are filled only from here on, so a failed start leaves the monitor inactive. The
  // opcode and button mapping must be in place before listen(), because handleEvent() relies on
  // them.
  inputOpcode_ = extension->major_opcode;
  readButtonMapping(c);
  useQtScreens_ = useQtScreens;
  devicePixelRatio_ = devicePixelRatio;
  connection_ = std::move(connection);
  connection_->listen([this](const xcb_generic_event_t& event) { handleEvent(&event); });
  return true;
}

void GlobalPointerMonitor::handleEvent(const void* raw) {
  const auto* event = static_cast<const xcb_ge_generic_event_t*>(raw);
  // The top bit only marks events sent by another client; without masking it the type comparisons
  // would miss those.
  const uint8_t type = event->response_type & 0x7f;
  // Every client hears of a changed button mapping (a left-handed pointer, for one).
  if (type == XCB_MAPPING_NOTIFY &&
      static_cast<const xcb_mapping_notify_event_t*>(raw)->request == XCB_MAPPING_POINTER) {
    readButtonMapping(connection_->get());
    return;
  }
  // Extensions share the generic event type and number their own events, so event_type means
  // something only once the opcode matches.
  if (type != XCB_GE_GENERIC || event->extension != inputOpcode_) return;
  switch (event->event_type) {
    case XCB_INPUT_RAW_MOTION:
      pendingMotion_ = true;
      break;
    case XCB_INPUT_RAW_BUTTON_PRESS: {
      // Raw events carry the physical button; the primary one is what maps to button 1.
      const auto* press = static_cast<const xcb_input_raw_button_press_event_t*>(raw);
      if (logicalButton(press->detail) == 1) {
        pendingPress_ = true;
        lastPressTime_ = press->time;
      }
      break;
    }
    default:
      // Releases only end a drag, which the next query of the buttons shows.
      return;
  }
  // A fast pointer sends hundreds of raw events a second; everything read in one go is
  // reported once, with one position query, after the loop is done reading.
  if (!flushQueued_) {
    // At most one flush is queued at a time. With this object as the context, Qt drops the queued
    // call if the monitor is destroyed first.
    flushQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
  }
}

void GlobalPointerMonitor::readButtonMapping(xcb_connection_t* c) {
  // Cleared first, so a failed request falls back to unchanged button numbers instead of a stale
  // mapping.
  buttonMap_.clear();
  xcb_get_pointer_mapping_reply_t* reply =
      xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr);
  // Waiting for the reply may have queued events inside xcb. During start() connection_ is still
  // null and nothing listens yet, so this is skipped.
  if (connection_) connection_->drainLater();
  if (!reply) return;
  const uint8_t* map = xcb_get_pointer_mapping_map(reply);
  buttonMap_.assign(map, map + xcb_get_pointer_mapping_map_length(reply));
  free(reply);
}

uint32_t GlobalPointerMonitor::logicalButton(uint32_t physical) const {
  // With a left-handed map of 3, 2, 1, physical button 3 reads index 2 and gives 1, the primary
  // button. Buttons beyond the map keep their number.
  if (physical >= 1 && physical <= buttonMap_.size()) return buttonMap_[physical - 1];
  return physical;
}

void GlobalPointerMonitor::flush() {
  flushQueued_ = false;
  const bool press = pendingPress_;
  const bool motion = pendingMotion_;
  // Reset before the query and the signals, so events handled meanwhile start a new batch. If the
  // query fails, this batch is dropped.
  pendingPress_ = pendingMotion_ = false;
  QPointF position;
  bool primaryHeld = false;
  if (!queryPointer(&position, &primaryHeld)) return;
  // The press goes out before the motion, both at the same queried position. If the button is
  // already up again by then, the motion is reported as moved, not dragged.
  if (press) Q_EMIT pointerEvent(Kind::pressed, position);
  if (motion) Q_EMIT pointerEvent(primaryHeld ? Kind::dragged : Kind::moved, position);
}

bool GlobalPointerMonitor::queryPointer(QPointF* position, bool* primaryHeld) const {
  xcb_connection_t* c = connection_->get();
  xcb_query_pointer_reply_t* reply =
      xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr);
  // Waiting for the reply may have read events that the socket no longer announces.
  connection_->drainLater();
  if (!reply) return false;
  *position = toLogical(reply->root_x, reply->root_y);
  *primaryHeld = reply->mask & XCB_KEY_BUT_MASK_BUTTON_1;
  free(reply);
  return true;
}

QPointF GlobalPointerMonitor::toLogical(int x, int y) const {
  const QPointF native(x, y);
  if (!useQtScreens_) return native / devicePixelRatio_;
  // Qt keeps each screen's top-left corner where it is and scales the rest of it.
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (QScreen* screen : screens) {
    const QRect logical = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    const QRectF nativeRect(logical.topLeft(), QSizeF(logical.size()) * ratio);
    // With a screen at (1920, 0) and ratio 2, native (2920, 400) lies 1000 by 400 pixels in, which
    // gives logical (2420, 200).
    if (nativeRect.contains(native))
      return logical.topLeft() + (native - logical.topLeft()) / ratio;
  }
  // A point on no screen is scaled by the primary screen's ratio, or left as it is when there is
  // none.
  QScreen* primary = QGuiApplication::primaryScreen();
  return native / (primary ? primary->devicePixelRatio() : 1);
}

QPointF GlobalPointerMonitor::position() const {
  // An injected position wins over the server and Qt for the rest of the monitor's life.
  if (injected_) return injectedPosition_;
  if (connection_) {
    QPointF position;
    bool primaryHeld = false;
    if (queryPointer(&position, &primaryHeld)) return position;
  }
  return QCursor::pos();
}

void GlobalPointerMonitor::inject(Kind kind, QPointF position) {
  injected_ = true;
  injectedPosition_ = position;
  Q_EMIT pointerEvent(kind, position);
}
