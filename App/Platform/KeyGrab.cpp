#include "Platform/KeyGrab.h"

#include <xcb/xcb.h>
// xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QGuiApplication>
#include <QWindow>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdlib>

#include "Platform/XcbConnection.h"

// Every grabbed key press would be a line: quiet unless a logging rule asks for them.
Q_LOGGING_CATEGORY(lcKeyGrab, "tamberlyn.keys", QtInfoMsg)

namespace {

constexpr quint32 kAltL = 0xffe9;
constexpr quint32 kAltR = 0xffea;
constexpr quint32 kMetaL = 0xffe7;
constexpr quint32 kSuperL = 0xffeb;
constexpr quint32 kSuperR = 0xffec;
constexpr quint32 kNumLock = 0xff7f;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

}  // namespace

std::unique_ptr<KeyGrab> X11KeyGrab::forDesktop() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    return std::make_unique<UnavailableKeyGrab>();
  }
  return std::make_unique<X11KeyGrab>(QByteArray());
}

X11KeyGrab::X11KeyGrab(QByteArray display) : display_(std::move(display)) {}

X11KeyGrab::~X11KeyGrab() {
  // Ends the reading thread before the state it shares goes.
  connection_.reset();
}

KeyGrab::Availability X11KeyGrab::availability() {
  return connect() ? Availability::available : Availability::notYet;
}

bool X11KeyGrab::connect() {
  if (connection_) return true;
  auto connection = std::make_unique<XcbConnection>(display_);
  if (!connection->isOpen()) return false;
  connection_ = std::move(connection);
  xcb_connection_t* c = connection_->get();
  // With detectable auto-repeat a held key sends presses and one release, instead of a
  // release and a press for every repeat, so a repeat can be told from a new press.
  const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
  if (xkb && xkb->present) {
    free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    free(xcb_xkb_per_client_flags_reply(
        c,
        xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
    // A client that uses XKB hears of keyboard changes through XKB's own notices.
    xkbEvent_ = xkb->first_event;
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const uint16_t parts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts, nullptr);
  }
  readKeyboard();
  // An offered press holds the whole keyboard until it is answered: a thread of its own
  // answers it, so that it never waits for a busy main thread.
  connection_->listenOnThread([this](const xcb_generic_event_t& event) { return answer(&event); },
                              [this](const xcb_generic_event_t& event, int answered) {
                                handle(event.response_type & 0x7f, &event, answered);
                              },
                              [c](const xcb_generic_event_t&, int answered) {
                                allow(c, answered);
                              });
  return true;
}

bool X11KeyGrab::isFocusOnXWindow() {
  if (!connect()) return false;
  xcb_connection_t* c = connection_->get();
  Reply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
  if (!focus || focus->focus <= XCB_INPUT_FOCUS_POINTER_ROOT) return false;
  if (!wmState_) {
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 8, "WM_STATE"), nullptr), &free);
    if (atom) wmState_ = atom->atom;
  }
  // Windows of ours that have a native window; asking for winId() would make one.
  std::set<xcb_window_t> ours;
  for (QWindow* window : QGuiApplication::allWindows()) {
    if (window->handle()) ours.insert(static_cast<xcb_window_t>(window->winId()));
  }
  // A client's window carries WM_STATE; the focus may be on it or on a window inside it.
  xcb_window_t window = focus->focus;
  for (int depth = 0; depth < 16 && window != XCB_WINDOW_NONE && window != connection_->root();
       ++depth) {
    if (ours.count(window)) return true;
    if (!wmState_) return false;
    Reply<xcb_get_property_reply_t> state(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, wmState_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr),
        &free);
    if (state && state->type != XCB_ATOM_NONE) return true;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr),
                                       &free);
    if (!tree) return false;
    window = tree->parent;
  }
  return false;
}

void X11KeyGrab::readKeyboard() {
  xcb_connection_t* c = connection_->get();
  const xcb_setup_t* setup = xcb_get_setup(c);
  minKeycode_ = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  keysyms_.clear();
  keysymsPerKeycode_ = 0;
  Reply<xcb_get_keyboard_mapping_reply_t> mapping(
      xcb_get_keyboard_mapping_reply(
          c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr),
      &free);
  if (mapping) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
    keysymsPerKeycode_ = mapping->keysyms_per_keycode;
  }
  altMask_ = superMask_ = numLockMask_ = 0;
  Reply<xcb_get_modifier_mapping_reply_t> modifiers(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr), &free);
  if (modifiers) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int i = 0; i < perModifier; ++i) {
        const xcb_keycode_t code = codes[modifier * perModifier + i];
        if (code < minKeycode_ || keysymsPerKeycode_ == 0) continue;
        const size_t base = size_t(code - minKeycode_) * size_t(keysymsPerKeycode_);
        for (int column = 0; column < keysymsPerKeycode_ && base + column < keysyms_.size();
             ++column) {
          const quint32 sym = keysyms_[base + column];
          const quint16 mask = quint16(1u << modifier);
          if (sym == kAltL || sym == kAltR || sym == kMetaL) altMask_ |= mask;
          if (sym == kSuperL || sym == kSuperR) superMask_ |= mask;
          if (sym == kNumLock) numLockMask_ |= mask;
        }
      }
    }
  }
  // Alt is on Mod1 wherever nothing says otherwise.
  if (!altMask_) altMask_ = XCB_MOD_MASK_1;
  connection_->drainLater();
}

std::vector<quint8> X11KeyGrab::keycodesOf(quint32 keysym) const {
  std::vector<quint8> result;
  if (keysymsPerKeycode_ == 0) return result;
  for (size_t i = 0; i < keysyms_.size(); ++i) {
    if (keysyms_[i] != keysym) continue;
    const quint8 code = quint8(minKeycode_ + i / size_t(keysymsPerKeycode_));
    if (std::find(result.begin(), result.end(), code) == result.end()) result.push_back(code);
  }
  return result;
}

std::vector<quint16> X11KeyGrab::modifierSets(Modifiers modifiers) const {
  if (modifiers == Modifiers::any) return {XCB_MOD_MASK_ANY};
  const quint16 base = modifiers == Modifiers::control ? quint16(XCB_MOD_MASK_CONTROL) : 0;
  // The locks change no meaning of the key, so each of their states is grabbed.
  std::vector<quint16> sets = {base, quint16(base | XCB_MOD_MASK_LOCK)};
  if (numLockMask_) {
    sets.push_back(quint16(base | numLockMask_));
    sets.push_back(quint16(base | numLockMask_ | XCB_MOD_MASK_LOCK));
  }
  return sets;
}

bool X11KeyGrab::grab(quint32 keysym, Modifiers modifiers) {
  return take(keysym, modifiers, /*offered=*/false);
}

bool X11KeyGrab::offer(quint32 keysym, Modifiers modifiers) {
  return take(keysym, modifiers, /*offered=*/true);
}

bool X11KeyGrab::take(quint32 keysym, Modifiers modifiers, bool offered) {
  if (isGrabbed(keysym)) return true;
  if (!connect()) return false;
  const std::vector<quint8> keycodes = keycodesOf(keysym);
  if (keycodes.empty()) return false;
  xcb_connection_t* c = connection_->get();
  const std::vector<quint16> sets = modifierSets(modifiers);
  // An offered key's press freezes the keyboard until allow() says whether it was taken, so
  // that a press not taken can still be replayed to the window in front.
  const uint8_t keyboardMode = offered ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC;
  // Made known before the grab: a press it freezes must find its key offered.
  if (offered) publishOffered(keycodes, true);
  std::vector<xcb_void_cookie_t> cookies;
  for (quint8 code : keycodes) {
    for (quint16 set : sets) {
      cookies.push_back(xcb_grab_key_checked(c, 0, connection_->root(), set, code,
                                             XCB_GRAB_MODE_ASYNC, keyboardMode));
    }
  }
  bool refused = false;
  for (const auto& cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      refused = true;
      free(error);
    }
  }
  connection_->drainLater();
  if (refused) {
    // Another client holds the key (BadAccess): it keeps it, and nothing of ours stays.
    if (offered) publishOffered(keycodes, false);
    ungrab(keycodes, sets);
    qCDebug(lcKeyGrab, "Tamberlyn: key 0x%x is held by another client", keysym);
    return false;
  }
  // A key held since before the grab: its repeats would come here as a new press, and its
  // release would never reach the window that has its press. Asked after the grab, so that
  // a press in between is seen here and handed on.
  if (offered && isAnyDown(keycodes)) {
    publishOffered(keycodes, false);
    ungrab(keycodes, sets);
    qCDebug(lcKeyGrab, "Tamberlyn: key 0x%x is held down, not offered", keysym);
    return false;
  }
  grabs_[keysym] = Grab{modifiers, keycodes, offered};
  qCDebug(lcKeyGrab, "Tamberlyn: key 0x%x grabbed", keysym);
  return true;
}

bool X11KeyGrab::isAnyDown(const std::vector<quint8>& keycodes) const {
  xcb_connection_t* c = connection_->get();
  Reply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr),
                                         &free);
  connection_->drainLater();
  // Unknown counts as down: offering then would risk a key stuck in another window.
  if (!keymap) return true;
  return std::any_of(keycodes.begin(), keycodes.end(), [&](quint8 code) {
    return (keymap->keys[code / 8] >> (code % 8)) & 1;
  });
}

void X11KeyGrab::publishOffered(const std::vector<quint8>& keycodes, bool offered) {
  const std::lock_guard lock(offersLock_);
  if (offered) offers_ = true;
  for (quint8 code : keycodes) {
    if (offered) {
      offered_.insert(code);
    } else {
      offered_.erase(code);
    }
  }
}

int X11KeyGrab::answer(const void* event) {
  const quint8 type = static_cast<const xcb_generic_event_t*>(event)->response_type & 0x7f;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return unanswered;
  const auto& key = *static_cast<const xcb_key_press_event_t*>(event);
  std::unique_lock lock(offersLock_);
  if (!offers_) return unanswered;
  // While a taken press is held, every key event comes here alone and waits for its answer.
  const bool holding = !takenDown_.empty();
  if (type == XCB_KEY_RELEASE) {
    // The grab ends with the taken key's release, which stays ours.
    if (takenDown_.erase(key.detail)) return heldReleased;
    if (!holding) return unanswered;
  } else if (takenDown_.count(key.detail)) {
    return keptHeld;  // a repeat of the taken press
  }
  if (holding) {
    // Any other key belongs to the window in front, and so does the rest of the held key, as
    // the keyboard cannot be held any longer without taking that key too: the held key is
    // given back, its release (which that window then gets alone) never comes here.
    for (quint8 code : takenDown_) offered_.erase(code);
    takenDown_.clear();
    return handedBack;
  }
  if (type == XCB_KEY_RELEASE) return unanswered;
  // An offered key given back while its press was on the way: that press waits frozen.
  if (!offered_.count(key.detail)) return pressHandedOn;
  struct Question {
    bool answered = false;
    bool taken = false;
  };
  const auto question = std::make_shared<Question>();
  QMetaObject::invokeMethod(
      &mainThread_,
      [this, question, press = key] {
        {
          const std::lock_guard guard(offersLock_);
          if (question->answered) return;
        }
        const bool takes = wouldTake(&press);
        {
          const std::lock_guard guard(offersLock_);
          if (!question->answered) {
            *question = Question{true, takes};
            // Marked here, not only once the reading thread wakes: this thread may ask
            // isPressOnItsWay before then.
            if (takes) takenUnheard_.insert(press.detail);
          }
        }
        offerAnswered_.notify_all();
      },
      Qt::QueuedConnection);
  if (!offerAnswered_.wait_for(lock, kOfferAnswerWait, [&] { return question->answered; })) {
    // The main thread is busy: the offer it made last stands.
    *question = Question{true, offered_.count(key.detail) != 0};
  }
  if (!question->taken) return pressHandedOn;
  takenDown_.insert(key.detail);
  takenUnheard_.insert(key.detail);
  return pressTaken;
}

bool X11KeyGrab::isPressOnItsWay(quint32 keysym) const {
  const auto found = grabs_.find(keysym);
  if (found == grabs_.end()) return false;
  const std::lock_guard lock(offersLock_);
  return std::any_of(found->second.keycodes.begin(), found->second.keycodes.end(),
                     [this](quint8 code) { return takenUnheard_.count(code) != 0; });
}

bool X11KeyGrab::wouldTake(const void* event) {
  const auto* key = static_cast<const xcb_key_press_event_t*>(event);
  const quint32 keysym = grabbedKeysym(key->detail);
  if (!keysym || !grabs_[keysym].offered || !onOffer) return false;
  return onOffer(describe(keysym, event, /*pressed=*/true));
}

void X11KeyGrab::allow(xcb_connection_t* c, int answered) {
  // Replaying hands the event on as if no grab of ours existed, and ends the grab; going on
  // synchronously lets the keyboard run to the next key event and freeze again there. A
  // keyboard that is not frozen ignores any of them.
  uint8_t mode = 0;
  switch (answered) {
    case pressTaken:
    case keptHeld:
      mode = XCB_ALLOW_SYNC_KEYBOARD;
      break;
    case heldReleased:
      mode = XCB_ALLOW_ASYNC_KEYBOARD;
      break;
    case pressHandedOn:
    case handedBack:
      mode = XCB_ALLOW_REPLAY_KEYBOARD;
      break;
    default:
      return;
  }
  xcb_allow_events(c, mode, XCB_CURRENT_TIME);
  xcb_flush(c);
}

void X11KeyGrab::release(quint32 keysym) {
  const auto found = grabs_.find(keysym);
  if (found == grabs_.end()) return;
  // Given back before the ungrab: a press frozen meanwhile is handed on.
  if (found->second.offered) publishOffered(found->second.keycodes, false);
  ungrab(found->second.keycodes, modifierSets(found->second.modifiers));
  for (quint8 code : found->second.keycodes) down_.erase(code);
  grabs_.erase(found);
  xcb_flush(connection_->get());
  qCDebug(lcKeyGrab, "Tamberlyn: key 0x%x released", keysym);
}

void X11KeyGrab::ungrab(const std::vector<quint8>& keycodes,
                        const std::vector<quint16>& modifiers) {
  xcb_connection_t* c = connection_->get();
  // Ungrabbing a combination someone else holds does not touch their grab.
  for (quint8 code : keycodes) {
    for (quint16 set : modifiers) xcb_ungrab_key(c, code, connection_->root(), set);
  }
  xcb_flush(c);
}

void X11KeyGrab::remap() {
  // The keys that produce our keysyms may have moved: grab them where they are now.
  std::map<quint32, Grab> previous;
  previous.swap(grabs_);
  for (const auto& [keysym, grab] : previous) {
    if (grab.offered) publishOffered(grab.keycodes, false);
    ungrab(grab.keycodes, modifierSets(grab.modifiers));
  }
  down_.clear();
  readKeyboard();
  for (const auto& [keysym, grab] : previous) take(keysym, grab.modifiers, grab.offered);
}

quint32 X11KeyGrab::grabbedKeysym(quint8 keycode) const {
  for (const auto& [sym, grab] : grabs_) {
    if (std::find(grab.keycodes.begin(), grab.keycodes.end(), keycode) != grab.keycodes.end()) {
      return sym;
    }
  }
  return 0;
}

void X11KeyGrab::handle(quint8 type, const void* event, int answered) {
  if (type == XCB_MAPPING_NOTIFY) {
    const auto* notify = static_cast<const xcb_mapping_notify_event_t*>(event);
    if (notify->request != XCB_MAPPING_POINTER) remap();
    return;
  }
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
  const auto* key = static_cast<const xcb_key_press_event_t*>(event);
  const bool pressed = type == XCB_KEY_PRESS;
  if (pressed && answered == pressTaken) {
    const std::lock_guard lock(offersLock_);
    takenUnheard_.erase(key->detail);
  }
  if (answered == handedBack) giveBackHeld();
  const quint32 keysym = grabbedKeysym(key->detail);
  if (!keysym) {
    if (!holdsKeyboard() || !onAnyKey || keysymsPerKeycode_ == 0) return;
    const size_t index = size_t(key->detail - minKeycode_) * size_t(keysymsPerKeycode_);
    if (key->detail < minKeycode_ || index >= keysyms_.size()) return;
    const KeyEvent any = keyEvent(keysyms_[index], event, pressed);
    qCDebug(lcKeyGrab, "Tamberlyn: key 0x%x %s through the keyboard grab", any.keysym,
            pressed ? "down" : "up");
    onAnyKey(any);
    return;
  }
  const bool offered = grabs_[keysym].offered;
  if (offered && answered == pressHandedOn) {
    // Handed on: its repeats and release go to the window in front, unseen here.
    down_.erase(key->detail);
    release(keysym);
    qCDebug(lcKeyGrab, "Tamberlyn: key 0x%x handed on", keysym);
    return;
  }
  const KeyEvent result = keyEvent(keysym, event, pressed);
  qCDebug(lcKeyGrab, "Tamberlyn: key 0x%x %s%s", keysym, result.pressed ? "down" : "up",
          result.repeat ? " (repeat)" : "");
  // A grabbed key pressed while the whole keyboard is held counts for the keyboard's holder.
  if (holdsKeyboard() && onAnyKey) {
    onAnyKey(result);
  } else if (onKey) {
    onKey(result);
  }
}

void X11KeyGrab::giveBackHeld() {
  std::vector<quint32> held;
  for (const auto& [keysym, grab] : grabs_) {
    if (grab.offered && std::any_of(grab.keycodes.begin(), grab.keycodes.end(),
                                    [this](quint8 code) { return down_.count(code) != 0; })) {
      held.push_back(keysym);
    }
  }
  for (quint32 keysym : held) {
    // Given back like a press not taken: offered again once it is up.
    release(keysym);
    qCDebug(lcKeyGrab, "Tamberlyn: key 0x%x given back while held: another key was typed",
            keysym);
    KeyEvent up;
    up.keysym = keysym;
    if (onKey) onKey(up);
  }
}

KeyGrab::KeyEvent X11KeyGrab::keyEvent(quint32 keysym, const void* event, bool pressed) {
  const auto* key = static_cast<const xcb_key_press_event_t*>(event);
  KeyEvent result = describe(keysym, event, pressed);
  if (pressed) {
    result.repeat = !down_.insert(key->detail).second;
  } else {
    down_.erase(key->detail);
  }
  return result;
}

KeyGrab::KeyEvent X11KeyGrab::describe(quint32 keysym, const void* event, bool pressed) const {
  const auto* key = static_cast<const xcb_key_press_event_t*>(event);
  KeyEvent result;
  result.keysym = keysym;
  result.pressed = pressed;
  result.shift = key->state & XCB_MOD_MASK_SHIFT;
  result.control = key->state & XCB_MOD_MASK_CONTROL;
  result.alt = key->state & altMask_;
  result.super = superMask_ && (key->state & superMask_);
  return result;
}

bool X11KeyGrab::grabKeyboard(quint32 window) {
  if (keyboardWindow_ == window) return true;
  if (!connect() || !window) return false;
  releaseKeyboard();
  xcb_connection_t* c = connection_->get();
  Reply<xcb_grab_keyboard_reply_t> reply(
      xcb_grab_keyboard_reply(c,
                              xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                              nullptr),
      &free);
  connection_->drainLater();
  if (!reply || reply->status != XCB_GRAB_STATUS_SUCCESS) {
    qCDebug(lcKeyGrab, "Tamberlyn: the keyboard grab was refused (%d)", reply ? reply->status : -1);
    return false;
  }
  keyboardWindow_ = window;
  qCDebug(lcKeyGrab, "Tamberlyn: the whole keyboard is held");
  return true;
}

void X11KeyGrab::releaseKeyboard() {
  if (!keyboardWindow_) return;
  keyboardWindow_ = 0;
  down_.clear();
  xcb_connection_t* c = connection_->get();
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  xcb_flush(c);
  qCDebug(lcKeyGrab, "Tamberlyn: the keyboard is let go");
}
