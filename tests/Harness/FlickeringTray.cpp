/*
 * Makes a tray selection come and go from a private thread with its own X connection. The
 * constructor launches run(), which clears running_ if it cannot connect and otherwise repeats
 * create, claim, announce, wait, destroy, wait. The destructor sets stopping_ and joins, so it can
 * block for about one full round.
 */
#include "Harness/FlickeringTray.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

}  // namespace

FlickeringTray::FlickeringTray(const std::string& display, int perSecond) {
  thread_ = std::thread([this, display, perSecond] { run(display, perSecond); });
}

FlickeringTray::~FlickeringTray() {
  stopping_ = true;
  thread_.join();
}

void FlickeringTray::run(const std::string& display, int perSecond) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    running_ = false;
    return;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;
  const xcb_atom_t selection =
      internAtom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
  const xcb_atom_t manager = internAtom(connection, "MANAGER");

  // Half a round in microseconds: 10 per second gives 50,000 with the tray up and 50,000 without.
  // The max() keeps a zero rate from dividing by zero.
  const auto half = std::chrono::microseconds(500'000 / std::max(1, perSecond));
  auto next = std::chrono::steady_clock::now();
  // The flag is read only between rounds, so a window once made is destroyed before the thread
  // ends.
  while (!stopping_) {
    const xcb_window_t tray = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, tray, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection, tray, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t announce{};
    announce.response_type = XCB_CLIENT_MESSAGE;
    announce.format = 32;
    announce.window = root;
    announce.type = manager;
    announce.data.data32[0] = XCB_CURRENT_TIME;
    announce.data.data32[1] = selection;
    announce.data.data32[2] = tray;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&announce));
    // xcb buffers requests; without the flush they could sit unsent through the sleep.
    xcb_flush(connection);
    ++appearances_;
    // Counted from the previous deadline rather than from now, so time spent on requests does not
    // slow the rate.
    next += half;
    std::this_thread::sleep_until(next);
    xcb_destroy_window(connection, tray);
    xcb_flush(connection);
    next += half;
    std::this_thread::sleep_until(next);
  }
  xcb_disconnect(connection);
}
