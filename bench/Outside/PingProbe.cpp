/*
 * Measures how long a window takes to answer a ping, while standing in for the window manager that
 * the answer is addressed to. The constructor connects, claims the root window and starts a thread
 * that hands once() to waits_.repeat(); take() returns the figures waits_ holds. From then on that
 * thread alone reads X events, so once() also passes what it reads to grant().
 */
#include "PingProbe.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ProcessMeter.h"

namespace {

constexpr int kGiveUpMs = 5000;

uint32_t internAtom(xcb_connection_t* connection, const char* name) {
  // The reply is null on an error, which yields atom 0; otherwise it is heap memory that the
  // caller must free.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
  const uint32_t atom = reply ? reply->atom : 0;
  free(reply);
  return atom;
}

}  // namespace

PingProbe::PingProbe(const std::string& display, uint32_t window, int intervalMs)
    : window_(window), waits_(ProcessMeter::monotonicSeconds()) {
  connection_ = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns an object even when it fails, so the destructor still has one to release.
  // Without a thread, isRunning() stays false.
  if (xcb_connection_has_error(connection_)) return;
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  protocols_ = internAtom(connection_, "WM_PROTOCOLS");
  ping_ = internAtom(connection_, "_NET_WM_PING");
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  // X lets one client at a time select SUBSTRUCTURE_REDIRECT on a window, so an error here means
  // the role is taken. The checked call waits for that verdict before the thread starts.
  xcb_generic_error_t* error = xcb_request_check(
      connection_, xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask));
  if (error) {  // a window manager runs
    free(error);
    return;
  }
  thread_ = std::thread([this, intervalMs] {
    uint32_t serial = 0;
    waits_.repeat(intervalMs, stopping_, [this, &serial] { return once(++serial); });
  });
}

PingProbe::~PingProbe() {
  // The flag must precede the join, or the loop would not end, and the thread must be gone before
  // its connection is.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (connection_) xcb_disconnect(connection_);
}

double PingProbe::once(uint32_t serial) {
  xcb_client_message_event_t ping{};
  ping.response_type = XCB_CLIENT_MESSAGE;
  ping.format = 32;
  ping.window = window_;
  ping.type = protocols_;
  ping.data.data32[0] = ping_;
  ping.data.data32[1] = serial;  // stands for the timestamp, which the answer carries back
  ping.data.data32[2] = window_;
  const double start = ProcessMeter::monotonicSeconds();
  xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&ping));
  xcb_flush(connection_);
  const int fd = xcb_get_file_descriptor(connection_);
  while (!stopping_) {
    // Empties the queue before sleeping: xcb may already have read events off the socket, and
    // poll() would not report those.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      grant(event);
      // The mask strips the bit that marks events sent by a client. Comparing the serial drops
      // late answers: if ping 7 was given up, its answer arriving during ping 8 carries 7 and is
      // ignored.
      const bool answer =
          (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
          reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[0] == ping_ &&
          reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[1] == serial;
      free(event);
      if (answer) return (ProcessMeter::monotonicSeconds() - start) * 1000;
    }
    if (xcb_connection_has_error(connection_)) return ProbeWaits::kUnanswered;
    const double left = kGiveUpMs - (ProcessMeter::monotonicSeconds() - start) * 1000;
    if (left <= 0) return ProbeWaits::kUnanswered;
    pollfd ready{fd, POLLIN, 0};
    // Sleeps at most 50 ms at a time so that a stop is noticed soon.
    poll(&ready, 1, int(std::min(left, 50.0)));
  }
  return ProbeWaits::kUnanswered;
}

void PingProbe::grant(const xcb_generic_event_t* event) {
  switch (event->response_type & 0x7f) {
    case XCB_MAP_REQUEST:
      xcb_map_window(connection_,
                     reinterpret_cast<const xcb_map_request_event_t*>(event)->window);
      break;
    case XCB_CONFIGURE_REQUEST: {
      const auto* request = reinterpret_cast<const xcb_configure_request_event_t*>(event);
      // Leaves out sibling and stacking mode. The values must follow in the order of the mask
      // bits, lowest first: a request for width 300 and height 200 gives {300, 200}.
      const uint16_t mask = request->value_mask &
                            (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH);
      std::vector<uint32_t> values;
      if (mask & XCB_CONFIG_WINDOW_X) values.push_back(uint32_t(request->x));
      if (mask & XCB_CONFIG_WINDOW_Y) values.push_back(uint32_t(request->y));
      if (mask & XCB_CONFIG_WINDOW_WIDTH) values.push_back(request->width);
      if (mask & XCB_CONFIG_WINDOW_HEIGHT) values.push_back(request->height);
      if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values.push_back(request->border_width);
      xcb_configure_window(connection_, request->window, mask, values.data());
      break;
    }
    default:
      return;
  }
  // Sends the buffered request now, as the application may be waiting for its window.
  xcb_flush(connection_);
}

PingProbe::Result PingProbe::take() { return waits_.take(); }
