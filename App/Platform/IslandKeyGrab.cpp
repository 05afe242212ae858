#include "Platform/IslandKeyGrab.h"

#include <xkbcommon/xkbcommon.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>
#include <set>

#include "Platform/IslandWindowHints.h"
#include "Platform/WaylandInputLayer.h"
#include "Platform/XWaylandKeyboardGrabs.h"
#include "Platform/XWaylandPresence.h"

Q_DECLARE_LOGGING_CATEGORY(lcKeyGrab)

namespace {

std::set<IslandKeyGrab*>& everyGrab() {
  static std::set<IslandKeyGrab*> grabs;
  return grabs;
}

}  // namespace

void IslandKeyGrab::letGoOfKeyboards() {
  for (IslandKeyGrab* grab : everyGrab()) {
    if (!grab->x11_->holdsKeyboard()) continue;
    grab->x11_->releaseKeyboard();
    // The keys stay wanted: the next grab, or the focus moving, takes them the way that
    // holds then.
    grab->route_ = Route::none;
  }
}

IslandKeyGrab::Route IslandKeyGrab::route(const Desktop& desktop) {
  if (!desktop.xwayland || desktop.xFocusOnXWindow) return Route::x11;
  if (desktop.layerShell) return Route::inputLayer;
  if (desktop.keyboardGrabAllowed) return Route::keyboardGrab;
  return Route::none;
}

std::unique_ptr<KeyGrab> IslandKeyGrab::forIsland(std::function<QWindow*()> islandWindow) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    return std::make_unique<UnavailableKeyGrab>();
  }
  WholeKeyboard wholeKeyboard;
  wholeKeyboard.allowed = [] { return XWaylandKeyboardGrabs::shared().allowed(); };
  wholeKeyboard.window = [islandWindow] {
    QWindow* window = islandWindow();
    return window && window->handle() ? static_cast<quint32>(window->winId()) : 0u;
  };
  wholeKeyboard.pointerOnWindow = [islandWindow] {
    return IslandWindowHints::hasPointer(islandWindow()).value_or(false);
  };
  return std::make_unique<IslandKeyGrab>(std::make_unique<X11KeyGrab>(QByteArray()),
                                         &WaylandInputLayer::shared, XWaylandPresence::isActive(),
                                         std::move(wholeKeyboard));
}

IslandKeyGrab::IslandKeyGrab(std::unique_ptr<X11KeyGrab> x11,
                             std::function<WaylandInputLayer*()> findLayer, bool xwayland,
                             WholeKeyboard wholeKeyboard)
    : x11_(std::move(x11)),
      findLayer_(std::move(findLayer)),
      xwayland_(xwayland),
      wholeKeyboard_(std::move(wholeKeyboard)) {
  x11_->onKey = [this](const KeyEvent& event) {
    if (onKey) onKey(event);
  };
  x11_->onAnyKey = [this](const KeyEvent& event) { processWholeKeyboardKey(event); };
  everyGrab().insert(this);
  if (xwayland_ && wholeKeyboard_.allowed) {
    // A menu of ours takes the X focus, and with it the keys, from the held keyboard.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QObject::connect(app, &QGuiApplication::focusWindowChanged, &focusWatch_,
                       [this] { focusMoved(); }, Qt::QueuedConnection);
    }
  }
}

IslandKeyGrab::~IslandKeyGrab() {
  everyGrab().erase(this);
  letGo();
}

IslandKeyGrab::Route IslandKeyGrab::currentRoute() {
  Desktop desktop;
  desktop.xwayland = xwayland_;
  // Only under XWayland does it matter who has the X focus: asked only there.
  desktop.xFocusOnXWindow = xwayland_ && x11_->isFocusOnXWindow();
  if (xwayland_ && !desktop.xFocusOnXWindow && findLayer_) {
    // The compositor is asked for its layer only once it is needed.
    layer_ = findLayer_();
    findLayer_ = nullptr;
  }
  desktop.layerShell = layer_ != nullptr;
  desktop.keyboardGrabAllowed = xwayland_ && !desktop.xFocusOnXWindow && !desktop.layerShell &&
                                wholeKeyboard_.allowed && wholeKeyboard_.allowed();
  return route(desktop);
}

bool IslandKeyGrab::grab(quint32 keysym, Modifiers modifiers) {
  const Route now = currentRoute();
  if (now != route_) moveTo(now);
  return take(keysym, modifiers);
}

bool IslandKeyGrab::take(quint32 keysym, Modifiers modifiers) {
  if (handedBack_) {
    // Wanted still, but the keyboard stays with the user's window until every key is let go.
    grabs_[keysym] = modifiers;
    return false;
  }
  if (isGrabbed(keysym)) return true;
  switch (route_) {
    case Route::none:
      return false;
    case Route::x11:
      if (!x11_->grab(keysym, modifiers)) return false;
      break;
    case Route::inputLayer:
      if (!claimLayer()) return false;
      break;
    case Route::keyboardGrab:
      if (!holdKeyboard()) return false;
      break;
  }
  grabs_[keysym] = modifiers;
  return true;
}

void IslandKeyGrab::release(quint32 keysym) {
  if (!grabs_.erase(keysym)) return;
  x11_->release(keysym);
  if (!grabs_.empty()) return;
  letGo();
  handedBack_ = false;
}

bool IslandKeyGrab::isGrabbed(quint32 keysym) const {
  return !handedBack_ && grabs_.count(keysym) != 0;
}

void IslandKeyGrab::moveTo(Route route) {
  qCDebug(lcKeyGrab, "Tamberlyn: the island's keys go %s",
          route == Route::x11          ? "through X11"
          : route == Route::inputLayer   ? "through the input layer"
          : route == Route::keyboardGrab ? "through the whole keyboard's grab"
                                         : "nowhere");
  const std::map<quint32, Modifiers> held = std::move(grabs_);
  grabs_.clear();
  handedBack_ = false;
  for (const auto& entry : held) x11_->release(entry.first);
  letGo();
  route_ = route;
  for (const auto& [keysym, modifiers] : held) take(keysym, modifiers);
}

bool IslandKeyGrab::claimLayer() {
  // Claiming again would make the surface anew: the keyboard would leave and come back.
  if (!layer_) return false;
  if (layer_->isClaimed(this)) return true;
  // An open menu or text field has the keys: the card's keys wait until it lets them go.
  if (layer_->isClaimedByAnother(this)) return false;
  WaylandInputLayer::Claim claim;
  claim.onKey = [this](const WaylandInputLayer::Key& key) {
    processLayerKey(key.keysym, key.pressed, key.shift, key.control, key.alt, key.super);
  };
  layer_->claim(this, std::move(claim));
  return true;
}

bool IslandKeyGrab::isModifier(quint32 keysym) {
  return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R) ||
         (keysym >= XKB_KEY_ISO_Lock && keysym <= XKB_KEY_ISO_Level5_Lock);
}

bool IslandKeyGrab::holdKeyboard() {
  if (x11_->holdsKeyboard()) return true;
  const quint32 window = wholeKeyboard_.window ? wholeKeyboard_.window() : 0;
  if (!window || !wholeKeyboard_.pointerOnWindow || !wholeKeyboard_.pointerOnWindow()) {
    return false;
  }
  return x11_->grabKeyboard(window);
}

void IslandKeyGrab::handBack() {
  qCDebug(lcKeyGrab, "Tamberlyn: a key not the island's: the keyboard goes back");
  handedBack_ = true;
  letGo();
}

void IslandKeyGrab::letGo() {
  if (layer_) layer_->release(this);
  x11_->releaseKeyboard();
}

void IslandKeyGrab::focusMoved() {
  if (grabs_.empty()) return;
  const Route now = currentRoute();
  if (now != route_) moveTo(now);
}

void IslandKeyGrab::processLayerKey(quint32 keysym, bool pressed, bool shift, bool control,
                                    bool alt, bool super) {
  KeyEvent event;
  event.keysym = keysym;
  event.pressed = pressed;
  event.shift = shift;
  event.control = control;
  event.alt = alt;
  event.super = super;
  processWholeKeyboardKey(event);
}

void IslandKeyGrab::processWholeKeyboardKey(const KeyEvent& key) {
  // The whole keyboard is ours: only the grabbed keys, with the modifiers grabbed, count.
  const quint32 base = xkb_keysym_to_lower(key.keysym);
  const auto found = grabs_.find(base);
  const bool others = key.shift || key.alt || key.super;
  bool ours = found != grabs_.end();
  if (ours && found->second == Modifiers::none) ours = !others && !key.control;
  if (ours && found->second == Modifiers::control) ours = !others && key.control;
  if (!ours) {
    // Someone typing means to type into their window: it gets the keyboard back, this key
    // lost, until the island wants the keys anew.
    if (key.pressed && !isModifier(key.keysym)) handBack();
    return;
  }
  if (!onKey) return;
  KeyEvent event = key;
  event.keysym = base;
  onKey(event);
}
