#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <QSize>
#include <memory>

#include "Platform/XcbConnection.h"

// A window over the whole screen that takes the keyboard focus and counts the key presses and
// releases it receives, on a connection of its own: the window in front that keys reach when
// nothing takes them.
class KeyWindow {
 public:
  KeyWindow(const QByteArray& display, QSize size, quint32 rgb)
      : connection_(std::make_unique<XcbConnection>(display)) {
    if (!connection_->isOpen()) return;
    xcb_connection_t* c = connection_->get();
    window_ = xcb_generate_id(c);
    const uint32_t values[] = {rgb & 0xFFFFFF,
                               XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), 0, 0,
                      uint16_t(size.width()), uint16_t(size.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window_);
    connection_->listen([this](const xcb_generic_event_t& event) { count(event); });
    sync();
    focus();
  }

  void focus() {
    xcb_set_input_focus(connection_->get(), XCB_INPUT_FOCUS_POINTER_ROOT, window_,
                        XCB_CURRENT_TIME);
    sync();
  }
  void sync() {
    xcb_connection_t* c = connection_->get();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    connection_->drainLater();
  }
  // Reads the window's keys without the event loop, which may be what a test holds up, until
  // it has `presses` presses and `releases` releases; false when `ms` pass without a key.
  bool awaitKeysWithoutEventLoop(int presses, int releases, int ms) {
    while (presses_ < presses || releases_ < releases) {
      const auto event = connection_->waitFor(
          [](const xcb_generic_event_t& event) {
            const uint8_t type = event.response_type & 0x7f;
            return type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE;
          },
          ms);
      if (!event) return false;
      count(*event);
    }
    return true;
  }
  bool isValid() const { return window_ != 0; }
  int presses() const { return presses_; }
  int releases() const { return releases_; }

 private:
  void count(const xcb_generic_event_t& event) {
    const uint8_t type = event.response_type & 0x7f;
    if (type == XCB_KEY_PRESS) ++presses_;
    if (type == XCB_KEY_RELEASE) ++releases_;
  }

  std::unique_ptr<XcbConnection> connection_;
  uint32_t window_ = 0;
  int presses_ = 0;
  int releases_ = 0;
};
