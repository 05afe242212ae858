#pragma once

// A private X desktop for the outside benchmark: Xvfb on a free display (1440 × 900) with
// the xcompmgr compositing manager, and pointer clicks through XTest as a real pointer makes
// them. Both end with the desk (or with Child::killAll()).
#include <memory>
#include <string>

#include "Child.h"

struct xcb_connection_t;

class Desk {
 public:
  explicit Desk(const std::string& folder);
  ~Desk();
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  // The server and the compositor run; otherwise error() says why.
  bool isReady() const { return ready_; }
  const std::string& error() const { return error_; }
  // ":N".
  const std::string& display() const { return display_; }

  // Moves the pointer to (x, y) and clicks the left button there; the monotonic time at which
  // the release was sent (a button acts on its release), or -1 when the server refused.
  double click(int x, int y);
  // Moves the pointer to (x, y) without a click: a warp beside it and a relative step onto it.
  bool movePointer(int x, int y);
  // One notch of the wheel where the pointer is, down or up (buttons 5 and 4).
  bool wheel(bool down);

 private:
  std::unique_ptr<Child> server_;
  std::unique_ptr<Child> compositor_;
  xcb_connection_t* connection_ = nullptr;
  std::string display_;
  std::string error_;
  bool ready_ = false;
};
