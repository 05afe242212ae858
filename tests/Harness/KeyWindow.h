#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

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
    readKeyboard();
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
  // Every key received, in order: "+x" for a press of the key whose first keysym is "x",
  // "-x" for its release ("space" for the space bar, the keysym in hex for other keys).
  const QStringList& keys() const { return keys_; }

 private:
  void count(const xcb_generic_event_t& event) {
    const uint8_t type = event.response_type & 0x7f;
    if (type == XCB_KEY_PRESS) ++presses_;
    if (type == XCB_KEY_RELEASE) ++releases_;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
      const uint8_t code = reinterpret_cast<const xcb_key_press_event_t&>(event).detail;
      keys_.append((type == XCB_KEY_PRESS ? QStringLiteral("+") : QStringLiteral("-")) +
                   keyName(code));
    }
  }
  void readKeyboard() {
    xcb_connection_t* c = connection_->get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKeycode_ = setup->min_keycode;
    const auto mapping = ownXcbReply(xcb_get_keyboard_mapping_reply(
        c,
        xcb_get_keyboard_mapping(c, setup->min_keycode,
                                 uint8_t(setup->max_keycode - setup->min_keycode + 1)),
        nullptr));
    if (!mapping) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
    perKeycode_ = mapping->keysyms_per_keycode;
  }
  QString keyName(uint8_t code) const {
    const size_t index = size_t(code - minKeycode_) * size_t(perKeycode_);
    const uint32_t sym = code >= minKeycode_ && index < keysyms_.size() ? keysyms_[index] : 0;
    if (sym == 0x20) return QStringLiteral("space");
    if (sym > 0x20 && sym < 0x7f) return QString(QChar(char16_t(sym)));
    return QString::number(sym, 16);
  }

  std::unique_ptr<XcbConnection> connection_;
  uint32_t window_ = 0;
  int presses_ = 0;
  int releases_ = 0;
  QStringList keys_;
  uint8_t minKeycode_ = 0;
  int perKeycode_ = 0;
  std::vector<uint32_t> keysyms_;
};
