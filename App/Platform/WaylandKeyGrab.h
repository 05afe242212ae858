#pragma once

#include <map>
#include <memory>

#include "Platform/KeyGrab.h"

class WaylandInputLayer;

// Keys taken from the Wayland compositor an XWayland client runs under, where X11 key grabs
// see no key while a native Wayland window has the keyboard. The compositor offers no grab of
// single keys, so while any key is grabbed the whole keyboard is taken (WaylandInputLayer):
// the grabbed keys reach onKey and every other key reaches no window until the last grab is
// released. Auto-repeat is not reported. Main thread only; `layer` must outlive the grab.
class WaylandKeyGrab final : public KeyGrab {
 public:
  explicit WaylandKeyGrab(WaylandInputLayer& layer);
  ~WaylandKeyGrab() override;
  WaylandKeyGrab(const WaylandKeyGrab&) = delete;
  WaylandKeyGrab& operator=(const WaylandKeyGrab&) = delete;

  // Through the input layer under XWayland where the compositor offers one, else through X11.
  static std::unique_ptr<KeyGrab> forIsland();

  Availability availability() override { return Availability::available; }
  bool grab(quint32 keysym, Modifiers modifiers) override;
  void release(quint32 keysym) override;
  bool isGrabbed(quint32 keysym) const override { return grabs_.count(keysym) != 0; }

 private:
  void follow();

  WaylandInputLayer& layer_;
  std::map<quint32, Modifiers> grabs_;
};
