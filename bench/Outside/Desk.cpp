/*
 * Brings up a private X server and compositor, then feeds pointer input to that display over one
 * xcb connection. The constructor's order matters: server, display number, connection, compositor,
 * then a poll until the compositing selection has an owner. A step that fails leaves a message in
 * error_ and ready_ false, and the input methods then send nothing. click() builds on
 * movePointer(), and both end with a round trip to the server, while wheel() only flushes.
 */
#include "Desk.h"

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

#include "ProcessMeter.h"

Desk::Desk(const std::string& folder) {
  // -displayfd: the server picks a free display and writes its number once it accepts
  // connections.
  server_ = Child::start({"Xvfb", "-displayfd", "3", "-screen", "0", "1440x900x24", "-nolisten",
                          "tcp", "-br", "-noreset"},
                         currentEnvironment(), {.log = folder + "/xvfb.log", .extraPipe = true});
  if (!server_) {
    error_ = "cannot start Xvfb";
    return;
  }
  const std::string number = server_->readExtraLine(30000);
  // A line without its newline is incomplete and is refused rather than used as a cut-off number;
  // "99\n" becomes ":99" below.
  if (number.empty() || number.back() != '\n') {
    error_ = "Xvfb gave no display";
    return;
  }
  display_ = std::string(":").append(number, 0, number.size() - 1);
  connection_ = xcb_connect(display_.c_str(), nullptr);
  if (xcb_connection_has_error(connection_)) {
    error_ = "cannot connect to " + display_;
    return;
  }
  Environment environment = currentEnvironment();
  environment["DISPLAY"] = display_;
  compositor_ = Child::start({"xcompmgr"}, environment, {.log = folder + "/xcompmgr.log"});
  // The compositor is ready once it owns the compositing selection of screen 0.
  auto* atom = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, 13, "_NET_WM_CM_S0"),
                                     nullptr);
  // Without an atom the owner query yields no reply, so the loop below runs out its 30 s and
  // start-up fails.
  const xcb_atom_t selection = atom ? atom->atom : XCB_NONE;
  free(atom);
  const double end = ProcessMeter::monotonicSeconds() + 30;
  while (compositor_ && ProcessMeter::monotonicSeconds() < end) {
    auto* owner = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    if (owned) {
      ready_ = true;
      return;
    }
    usleep(20000);
  }
  error_ = "xcompmgr did not start";
}

Desk::~Desk() {
  // The clients before the server.
  compositor_.reset();
  if (connection_) xcb_disconnect(connection_);
  server_.reset();
}

bool Desk::movePointer(int x, int y) {
  if (!ready_) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  // A warp next to the target, then a relative step onto it: only the step makes raw motion.
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(x - 2),
                      int16_t(y), 0);
  // Detail 1 makes the motion relative: for x = 720 the warp goes to 718 and this adds 2.
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE, 2, 0, 0);
  // The reply comes only after the server has handled the requests before it; null means the
  // connection failed.
  auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
  free(reply);
  return reply != nullptr;
}

bool Desk::wheel(bool down) {
  if (!ready_) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const uint8_t button = down ? 5 : 4;
  xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, root, 0, 0, 0);
  xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, root, 0, 0, 0);
  return xcb_flush(connection_) > 0;
}

double Desk::click(int x, int y) {
  if (!movePointer(x, y)) return -1;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
  // Sends the press now; left in the buffer, it would go out together with the release and the
  // button would not be held for 30 ms.
  xcb_flush(connection_);
  usleep(30000);
  const double released = ProcessMeter::monotonicSeconds();
  xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
  auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
  free(reply);
  return reply ? released : -1;
}
