#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>

#include "Platform/KeyGrab.h"

class QWindow;
class WaylandInputLayer;

// Keys for the island, taken the way the desktop lets them be taken now. On an X server, and
// under XWayland while an X window has the keyboard, X11 key grabs see them. While a native
// Wayland window has the keyboard XWayland sees no key at all: there the keys come through
// the compositor's input layer, which takes the whole keyboard while any key is grabbed: the
// grabbed keys reach onKey, and the first press of any other key reaches no window but gives
// the keyboard back, every grab refused and not grabbed, until the last one is released. A
// compositor without layer-shell leaves no way to them: grab() is false and nothing is taken,
// so nobody offers a key that cannot work; except where the compositor lets an X window grab
// the whole keyboard (GNOME with `xwayland-allow-grabs`): there the island's window holds it
// while any key is grabbed, and the keys behave as through the input layer.
//
// The way is chosen again at each grab(), and the keys already held move to it. Auto-repeat
// is not reported through the input layer. Main thread only.
class IslandKeyGrab final : public KeyGrab {
 public:
  enum class Route {
    none,        // no key can reach the application now
    x11,         // X11 key grabs
    inputLayer,  // the compositor's input layer
    keyboardGrab,  // the whole keyboard, held by the island's X window
  };
  // What the application knows of its desktop.
  struct Desktop {
    bool xwayland = false;         // the X server is a Wayland compositor's
    bool layerShell = false;       // that compositor offers an input layer
    bool xFocusOnXWindow = false;  // an X window has the X input focus
    bool keyboardGrabAllowed = false;  // the compositor honours an X window's keyboard grab
  };
  // Where the whole keyboard may be held: whether the compositor allows it now, the window
  // that holds it (0 while there is none), and whether the server has the pointer on that
  // window now. The keyboard is held only then: the compositor gives the holder the pointer
  // too, and a pointer that rests elsewhere would not be seen leaving.
  struct WholeKeyboard {
    std::function<bool()> allowed;
    std::function<quint32()> window;
    std::function<bool()> pointerOnWindow;
  };
  static Route route(const Desktop& desktop);

  // For the application's display; the input layer under XWayland where there is one.
  static std::unique_ptr<KeyGrab> forIsland(std::function<QWindow*()> islandWindow);
  // `findLayer` is asked once, when a native Wayland window has the keyboard at a grab; the
  // layer it gives may be null and must outlive the grab.
  IslandKeyGrab(std::unique_ptr<X11KeyGrab> x11, std::function<WaylandInputLayer*()> findLayer,
                bool xwayland, WholeKeyboard wholeKeyboard = {});
  ~IslandKeyGrab() override;
  IslandKeyGrab(const IslandKeyGrab&) = delete;
  IslandKeyGrab& operator=(const IslandKeyGrab&) = delete;

  // Every island lets go of the whole keyboard, so that a window of ours can take the focus
  // the way it does without the hold; the keys come back once the focus has moved.
  static void letGoOfKeyboards();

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
  // Holds the whole keyboard for the island's window; whether it holds it now.
  bool holdKeyboard();
  // Gives the keyboard taken through the input layer or held back until every key is released.
  void handBack();
  // Lets go of the keyboard however it is taken now.
  void letGo();
  static bool isModifier(quint32 keysym);
  // A key from a way that takes the whole keyboard: the grabbed keys reach onKey, any other
  // hands the keyboard back.
  void processWholeKeyboardKey(const KeyEvent& key);
  void processLayerKey(quint32 keysym, bool pressed, bool shift, bool control, bool alt,
                       bool super);
  // One of our windows took the X focus (a menu) or gave it back: the way may change.
  void focusMoved();

  const std::unique_ptr<X11KeyGrab> x11_;
  std::function<WaylandInputLayer*()> findLayer_;  // emptied once asked
  WaylandInputLayer* layer_ = nullptr;
  const bool xwayland_;
  WholeKeyboard wholeKeyboard_;
  Route route_ = Route::none;
  std::map<quint32, Modifiers> grabs_;  // wanted, and taken on route_ unless handedBack_
  bool handedBack_ = false;
  QObject focusWatch_;  // ends the focus connection with this object
};
