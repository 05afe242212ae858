/*
 * Records when windows on an X display appear, change size and are drawn to, and answers questions
 * about frames from that record. The constructor subscribes to the root window and starts a
 * thread; run() turns each event into a timestamped entry with the window's size at that moment.
 * The query methods read the entries under the same mutex that the thread writes them under.
 * windows() also asks the server for properties over the shared connection, which xcb allows from
 * several threads. Without a connection or the Damage extension no thread starts, and the record
 * stays empty.
 */
#include "DamageWatch.h"

#include <poll.h>
#include <xcb/damage.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "ProcessMeter.h"

DamageWatch::DamageWatch(const std::string& display) {
  connection_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(connection_)) return;
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
  if (!damage || !damage->present) return;
  // The server assigns extensions their event numbers at run time, so the code for damage reports
  // is computed from the base it gives.
  damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
  // The Damage extension expects a client to negotiate the version before its other requests; the
  // reply itself is not needed.
  free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1),
                                      nullptr));
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  // On the root this reports only its direct children, that is top-level windows, not the windows
  // nested in them.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);
  // Set before the thread starts, so it cannot overwrite the false that run() stores on leaving.
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

// The thread uses the connection, so it is joined before the disconnect. It is not joinable when
// the constructor returned early.
DamageWatch::~DamageWatch() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (connection_) xcb_disconnect(connection_);
}

void DamageWatch::run() {
  // Damage objects of the windows, so that each report can be cleared for the next one.
  std::map<uint32_t, uint32_t> damages;
  // Last known size of each window, needed because map and unmap events carry none.
  std::map<uint32_t, std::pair<int, int>> sizes;
  const int fd = xcb_get_file_descriptor(connection_);
  while (!stopping_) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection_);
    if (!event) {
      if (xcb_connection_has_error(connection_)) break;
      pollfd wait{fd, POLLIN, 0};
      // The 50 ms limit lets the loop notice `stopping_` on a quiet display, and picks up events
      // that a query on another thread has already read into xcb's queue.
      poll(&wait, 1, 50);
      continue;
    }
    // Read before taking the lock, so waiting for a query does not shift the timestamp.
    const double now = ProcessMeter::monotonicSeconds();
    // The top bit only marks events sent by another client, so it is masked off.
    const uint8_t type = event->response_type & 0x7f;
    std::lock_guard lock(mutex_);
    if (type == XCB_CREATE_NOTIFY) {
      auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
      // Damage at once: the first frame may follow the map closely.
      const uint32_t damage = xcb_generate_id(connection_);
      xcb_damage_create(connection_, damage, created->window,
                        XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
      damages[created->window] = damage;
      sizes[created->window] = {created->width, created->height};
      created_.push_back(created->window);
      xcb_flush(connection_);
    } else if (type == XCB_CONFIGURE_NOTIFY) {
      auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
      auto& size = sizes[configure->window];
      // Moves and restacking send this event too; only a new size is recorded, so moving a 240 ×
      // 40 window adds nothing.
      if (size != std::pair<int, int>{configure->width, configure->height}) {
        size = {configure->width, configure->height};
        events_.push_back({Event::Kind::resize, now, configure->window, size.first, size.second});
      }
    } else if (type == XCB_MAP_NOTIFY) {
      auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
      const auto size = sizes[map->window];
      events_.push_back({Event::Kind::map, now, map->window, size.first, size.second});
    } else if (type == XCB_UNMAP_NOTIFY) {
      auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
      const auto size = sizes[unmap->window];
      events_.push_back({Event::Kind::unmap, now, unmap->window, size.first, size.second});
    } else if (type == XCB_DESTROY_NOTIFY) {
      auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
      // Only the damage entry goes; the recorded events stay, so a closed window's frames can
      // still be counted.
      damages.erase(destroyed->window);
    } else if (damageEvent_ && type == damageEvent_) {
      auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
      const auto size = sizes[damaged->drawable];
      events_.push_back({Event::Kind::damage, now, damaged->drawable, size.first, size.second});
      // At the non-empty level the server reports once and then stays silent until the damage is
      // cleared, so without this a window would yield a single report.
      xcb_damage_subtract(connection_, damaged->damage, XCB_NONE, XCB_NONE);
      xcb_flush(connection_);
    }
    free(event);
  }
  running_ = false;
}

// A null `atom` means the window's WM_NAME. A missing property gives an empty string, and a value
// is read up to 256 four-byte units. Each call waits for the server's reply.
std::string DamageWatch::property(uint32_t window, const char* atom, uint32_t type) const {
  xcb_atom_t name = XCB_ATOM_WM_NAME;
  if (atom) {
    auto* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(atom)), atom), nullptr);
    if (!reply) return {};
    name = reply->atom;
    free(reply);
  }
  auto* reply = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, name, type, 0, 256), nullptr);
  if (!reply) return {};
  std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                    size_t(xcb_get_property_value_length(reply)));
  free(reply);
  return value;
}

std::vector<uint32_t> DamageWatch::windows(uint32_t pid, const std::string& name) const {
  std::vector<uint32_t> created;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the round trips to the server below happen without the lock, which would hold
    // up the event thread.
    created = created_;
  }
  std::vector<uint32_t> matching;
  for (uint32_t window : created) {
    const std::string owner = property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    // A 32-bit CARDINAL takes four bytes; a window that does not state its process is passed over.
    if (owner.size() != 4) continue;
    uint32_t ownerPid = 0;
    std::memcpy(&ownerPid, owner.data(), 4);
    if (ownerPid == pid && property(window, nullptr, XCB_GET_PROPERTY_TYPE_ANY) == name) matching.push_back(window);
  }
  return matching;
}

// Searches backwards for the newest entry. A window with no entry yet, such as one created but not
// mapped, gives 0 × 0.
std::pair<int, int> DamageWatch::size(uint32_t window) const {
  std::lock_guard lock(mutex_);
  for (auto event = events_.rbegin(); event != events_.rend(); ++event) {
    if (event->window == window) return {event->width, event->height};
  }
  return {0, 0};
}

DamageWatch::Frames DamageWatch::frames(uint32_t window, double from, double to) const {
  std::vector<double> starts;
  {
    std::lock_guard lock(mutex_);
    double last = -1;
    for (const Event& event : events_) {
      if (event.window != window || event.kind != Event::Kind::damage) continue;
      if (event.seconds < from || event.seconds > to) continue;
      // One frame may cause several reports, so a new frame starts only after a pause of kBurstMs
      // since the previous report. If that were 4, reports at 0, 2, 5 and 20 ms would make two
      // frames, at 0 and 20, with a gap of 20 ms.
      if (last < 0 || (event.seconds - last) * 1000 >= kBurstMs) starts.push_back(event.seconds);
      last = event.seconds;
    }
  }
  Frames result;
  result.count = int(starts.size());
  result.perSecond = to > from ? double(starts.size()) / (to - from) : 0;
  for (size_t index = 1; index < starts.size(); ++index) {
    result.maxGapMs = std::max(result.maxGapMs, (starts[index] - starts[index - 1]) * 1000);
  }
  return result;
}

// Entries are in time order, so the first match is the earliest. `minHeight` skips frames drawn
// while the window was still smaller; -1 means no match.
double DamageWatch::firstDamage(uint32_t window, double from, int minHeight) const {
  std::lock_guard lock(mutex_);
  for (const Event& event : events_) {
    if (event.window == window && event.kind == Event::Kind::damage && event.seconds >= from &&
        event.height >= minHeight) {
      return event.seconds;
    }
  }
  return -1;
}

// Takes the earliest time over all matching windows, leaving out those that answer -1; with none
// left, the result is -1 too.
double DamageWatch::firstDamageOf(uint32_t pid, const std::string& name, double from) const {
  double first = -1;
  for (uint32_t window : windows(pid, name)) {
    const double seconds = firstDamage(window, from);
    if (seconds >= 0 && (first < 0 || seconds < first)) first = seconds;
  }
  return first;
}
