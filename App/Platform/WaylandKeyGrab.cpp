/*
 * Keeps a table of wanted keysyms and holds one claim on the input layer while that table has
 * entries. Grabbing and releasing edit the table, then follow() takes or drops the claim. The
 * claim's callback looks each key up in the table, so later grabs need no new claim.
 */
#include "Platform/WaylandKeyGrab.h"

#include <xkbcommon/xkbcommon.h>

#include "Platform/WaylandInputLayer.h"

WaylandKeyGrab::WaylandKeyGrab(WaylandInputLayer& layer) : layer_(layer) {}

WaylandKeyGrab::~WaylandKeyGrab() { layer_.release(this); }

std::unique_ptr<KeyGrab> WaylandKeyGrab::forIsland() {
  if (WaylandInputLayer* layer = WaylandInputLayer::shared()) {
    return std::make_unique<WaylandKeyGrab>(*layer);
  }
  return X11KeyGrab::forDesktop();
}

bool WaylandKeyGrab::grab(quint32 keysym, Modifiers modifiers) {
  if (isGrabbed(keysym)) return true;
  grabs_[keysym] = modifiers;
  follow();
  return true;
}

void WaylandKeyGrab::release(quint32 keysym) {
  if (grabs_.erase(keysym)) follow();
}

void WaylandKeyGrab::follow() {
  if (grabs_.empty()) {
    layer_.release(this);
    return;
  }
  if (layer_.isClaimed(this)) return;
  WaylandInputLayer::Claim claim;
  claim.onKey = [this](const WaylandInputLayer::Key& key) {
    // With Caps Lock on, the key types A; lowered to a, it still finds a grab stored as a.
    const quint32 keysym = xkb_keysym_to_lower(key.keysym);
    const auto found = grabs_.find(keysym);
    if (found == grabs_.end() || !onKey) return;
    const bool plain = !key.shift && !key.alt && !key.super;
    if (found->second == Modifiers::none && (!plain || key.control)) return;
    if (found->second == Modifiers::control && (!plain || !key.control)) return;
    KeyEvent event;
    event.keysym = keysym;
    event.pressed = key.pressed;
    event.shift = key.shift;
    event.control = key.control;
    event.alt = key.alt;
    event.super = key.super;
    onKey(event);
  };
  // The callback captures this, which is why the destructor releases the claim.
  layer_.claim(this, std::move(claim));
}
