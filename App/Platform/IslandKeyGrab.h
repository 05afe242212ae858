#pragma once

#include <functional>
#include <map>
#include <memory>

#include "Platform/KeyGrab.h"

class WaylandInputLayer;

// Keys for the island, taken the way the desktop lets them be taken now. On an X server, and
// under XWayland while an X window has the keyboard, X11 key grabs see them. While a native
// Wayland window has the keyboard XWayland sees no key at all: there the keys come through
// the compositor's input layer, which takes the whole keyboard while any key is grabbed: the
// grabbed keys reach onKey, and the first press of any other key reaches no window but gives
// the keyboard back, every grab refused and not grabbed, until the last one is released. A
// compositor without layer-shell leaves no way to them: grab() is false and nothing is taken,
// so nobody offers a key that cannot work.
//
// The way is chosen again at each grab(), and the keys already held move to it. Auto-repeat
// is not reported through the input layer. Main thread only.
class IslandKeyGrab final : public KeyGrab {
 public:
  enum class Route {
    none,        // no key can reach the application now
    x11,         // X11 key grabs
    inputLayer,  // the compositor's input layer
  };
  // What the application knows of its desktop.
  struct Desktop {
    bool xwayland = false;         // the X server is a Wayland compositor's
    bool layerShell = false;       // that compositor offers an input layer
    bool xFocusOnXWindow = false;  // an X window has the X input focus
  };
  static Route route(const Desktop& desktop);

  // For the application's display; the input layer under XWayland where there is one.
  static std::unique_ptr<KeyGrab> forIsland();
  // `findLayer` is asked once, when a native Wayland window has the keyboard at a grab; the
  // layer it gives may be null and must outlive the grab.
  IslandKeyGrab(std::unique_ptr<X11KeyGrab> x11, std::function<WaylandInputLayer*()> findLayer,
                bool xwayland);
  ~IslandKeyGrab() override;
  IslandKeyGrab(const IslandKeyGrab&) = delete;
  IslandKeyGrab& operator=(const IslandKeyGrab&) = delete;

  Availability availability() override { return x11_->availability(); }
  bool grab(quint32 keysym, Modifiers modifiers) override;
  void release(quint32 keysym) override;
  bool isGrabbed(quint32 keysym) const override;

 private:
  Route currentRoute();
  // Takes every key in grabs_ the way `route` says, and gives back what another way holds.
  void moveTo(Route route);
  // Takes `keysym` on route_.
  bool take(quint32 keysym, Modifiers modifiers);
  // Claims the layer's keys unless another claim (an open menu's) holds them; whether this
  // grab holds them now.
  bool claimLayer();
  // Gives the keyboard taken through the input layer back until every key is released.
  void handBack();
  static bool isModifier(quint32 keysym);
  void processLayerKey(quint32 keysym, bool pressed, bool shift, bool control, bool alt,
                       bool super);

  const std::unique_ptr<X11KeyGrab> x11_;
  std::function<WaylandInputLayer*()> findLayer_;  // emptied once asked
  WaylandInputLayer* layer_ = nullptr;
  const bool xwayland_;
  Route route_ = Route::none;
  std::map<quint32, Modifiers> grabs_;  // wanted, and taken on route_ unless handedBack_
  bool handedBack_ = false;
};
