/*
 * Sends the window manager a selection request and blocks until its SelectionNotify arrives or the
 * time runs out. The connection, window and atoms are made on the first call and kept for later
 * ones. The listener and the wait in run() recognise an answer by the same test.
 */
#include "Platform/WindowManagerRoundTrip.h"

#include <memory>
#include <string>

#include "Platform/XcbConnection.h"

namespace {

struct Asker {
  std::unique_ptr<XcbConnection> connection;
  xcb_window_t requestor = XCB_WINDOW_NONE;
  xcb_atom_t selection = XCB_ATOM_NONE;
  xcb_atom_t timestamp = XCB_ATOM_NONE;
  xcb_atom_t property = XCB_ATOM_NONE;
  // False from a question the manager left unanswered until its late answer comes.
  bool answers = true;
};

bool isAnswerFor(const Asker& asker, const xcb_generic_event_t& event) {
  // The top bit marks events sent by another client, as a selection owner's answer is, so it is
  // masked off before comparing.
  if ((event.response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
  const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
  return notify.requestor == asker.requestor && notify.selection == asker.selection;
}

// Made on first use; the answers land on a window of its own, which nobody sees.
Asker* asker() {
  static Asker* const shared = [] {
    auto* made = new Asker;
    made->connection = std::make_unique<XcbConnection>();
    if (!made->connection->isOpen()) return made;
    XcbConnection& x = *made->connection;
    made->requestor = xcb_generate_id(x.get());
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, made->requestor, x.root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The manager selection is named per screen: WM_S0 on screen 0.
    made->selection = x.atom(("WM_S" + std::to_string(x.screenNumber())).c_str());
    made->timestamp = x.atom("TIMESTAMP");
    made->property = x.atom("_TAMBERLYN_WM_ROUND_TRIP");
    x.listen([made](const xcb_generic_event_t& event) {
      // Also catches an answer that comes after run() stopped waiting, which lets the next call
      // ask again.
      if (isAnswerFor(*made, event)) made->answers = true;
    });
    return made;
  }();
  return shared;
}

}  // namespace

namespace WindowManagerRoundTrip {

bool run(int ms) {
  Asker* a = asker();
  if (!a->connection->isOpen() || !a->answers || a->selection == XCB_ATOM_NONE) return false;
  xcb_connection_t* c = a->connection->get();
  // Without an owner the server itself would send the SelectionNotify, and that would pass for the
  // manager's answer.
  const auto owner = ownXcbReply(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->selection), nullptr));
  if (!owner || owner->owner == XCB_WINDOW_NONE) return false;
  xcb_convert_selection(c, a->requestor, a->selection, a->timestamp, a->property, XCB_CURRENT_TIME);
  const auto answer = a->connection->waitFor(
      [a](const xcb_generic_event_t& event) { return isAnswerFor(*a, event); }, ms);
  if (!answer) {
    a->answers = false;
    return false;
  }
  // The owner stores its timestamp on our window; the value is not needed, since the arrival of
  // the answer is what counts.
  xcb_delete_property(c, a->requestor, a->property);
  xcb_flush(c);
  return true;
}

}  // namespace WindowManagerRoundTrip
