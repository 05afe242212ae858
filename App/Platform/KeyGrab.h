#pragma once

#include <QByteArray>
#include <QObject>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class XcbConnection;
struct xcb_connection_t;

// Keys of the whole desktop taken away from every other application: while a key is grabbed
// its presses and releases come here and reach no window. A grab cannot hand a key back, so
// whoever grabs decides beforehand which keys it will serve. Keys are named by their X keysym
// (XK_space, XF86XK_AudioRaiseVolume …). Main thread only.
class KeyGrab {
 public:
  enum class Availability {
    available,  // keys can be grabbed now
    notYet,     // a desktop that allows it, but its server cannot be reached yet
    never,      // not on X11 (Wayland, no display): no key can ever be grabbed
  };
  // Which modifier combinations a grab covers.
  enum class Modifiers {
    any,   // the key with whatever modifiers are held
    none,     // the key alone: Caps Lock and Num Lock may be on, but no Shift, Control, Alt, Super
    control,  // the key with Control alone (Caps Lock and Num Lock may be on)
  };
  struct KeyEvent {
    quint32 keysym = 0;
    bool pressed = false;
    // A press the keyboard's auto-repeat made while the key stays down.
    bool repeat = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
  };

  virtual ~KeyGrab() = default;
  // Connects when not yet connected; cheap once connected.
  virtual Availability availability() = 0;
  // Grabs `keysym` on every key that produces it. False, grabbing nothing, when there is no
  // connection, no key produces it, or another client already grabbed one of the combinations
  // (that client keeps the key). Grabbing a grabbed key again is true and changes nothing.
  virtual bool grab(quint32 keysym, Modifiers modifiers) = 0;
  // Grabs `keysym` a press at a time: each first press is put to onOffer, which says whether
  // it is taken. A taken press, its repeats and its release come to onKey; a press not taken
  // reaches the window in front as though nothing had grabbed it, its repeats and release with
  // it, and the key is given back (offer it again to go on). Other keys typed while a taken
  // press is held reach the window in front, in order; the first of them gives the held key
  // back too: onKey gets its release then, and the window in front the rest of it. False, grabbing nothing, as for
  // grab(), and also while the key is held down: its release would otherwise never reach the
  // window that had its press. A grab that cannot hand a press on offers nothing.
  virtual bool offer(quint32 keysym, Modifiers modifiers) {
    Q_UNUSED(keysym);
    Q_UNUSED(modifiers);
    return false;
  }
  // Gives the key back to the desktop; nothing when it is not grabbed.
  virtual void release(quint32 keysym) = 0;
  virtual bool isGrabbed(quint32 keysym) const = 0;
  // Whether a press of `keysym` was taken and onKey has not had it yet (a busy main thread
  // gets it later): a key released now would lose that press and its release.
  virtual bool isPressOnItsWay(quint32 keysym) const {
    Q_UNUSED(keysym);
    return false;
  }

  // Each press, auto-repeat and release of a grabbed key, on the main thread.
  std::function<void(const KeyEvent&)> onKey;
  // The first press of an offered key, on the main thread; true takes it. Only decides: what
  // a taken press does belongs to onKey. The keyboard waits for the answer a short while only;
  // a main thread that does not answer in time leaves the press taken while its key is still
  // offered, so that a busy application never holds the user's keyboard.
  std::function<bool(const KeyEvent&)> onOffer;
};

// Grabs on an X server, on a connection of their own. When the keyboard mapping changes the
// grabs are made again on the keys that now produce their keysyms. Auto-repeat is reported as
// repeated presses with `repeat` set (the server's detectable auto-repeat). The connection is
// read on a thread of its own, which answers the offered presses that hold the keyboard.
class X11KeyGrab final : public KeyGrab {
 public:
  // On the application's display when Qt runs on xcb; one that is `never` available otherwise.
  static std::unique_ptr<KeyGrab> forDesktop();
  // On `display` (":N"), whatever Qt runs on.
  explicit X11KeyGrab(QByteArray display);
  ~X11KeyGrab() override;
  X11KeyGrab(const X11KeyGrab&) = delete;
  X11KeyGrab& operator=(const X11KeyGrab&) = delete;

  Availability availability() override;
  bool grab(quint32 keysym, Modifiers modifiers) override;
  bool offer(quint32 keysym, Modifiers modifiers) override;
  void release(quint32 keysym) override;
  bool isGrabbed(quint32 keysym) const override { return grabs_.count(keysym) != 0; }
  bool isPressOnItsWay(quint32 keysym) const override;

  // Takes the whole keyboard for `window` (an active grab): every key comes to onAnyKey, and
  // none reaches another window or this application's own, until releaseKeyboard(). Under
  // XWayland the compositor decides whether such a grab holds while a Wayland window has the
  // keyboard. False when the server refused it (another client holds the keyboard).
  bool grabKeyboard(quint32 window);
  void releaseKeyboard();
  bool holdsKeyboard() const { return keyboardWindow_ != 0; }
  // Each press and release while the keyboard is held, by the key's unshifted keysym.
  std::function<void(const KeyEvent&)> onAnyKey;

  // Whether an X window has the keyboard: a window the window manager gave it (one that is
  // or lies in a managed client) or one of this application's. False for None, the root, a
  // window manager's own focus holder, and without a connection. Asks the server.
  bool isFocusOnXWindow();

 private:
  // How long an offered press waits for onOffer before the last offer stands.
  static constexpr std::chrono::milliseconds kOfferAnswerWait{200};

  bool connect();
  bool take(quint32 keysym, Modifiers modifiers, bool offered);
  bool isAnyDown(const std::vector<quint8>& keycodes) const;
  // What the reading thread does with a key event that may have frozen the keyboard. A taken
  // press holds the whole keyboard until its release, one event at a time: each event comes
  // here before the keyboard goes on, so that another key is handed to the window in front.
  enum Answer {
    unanswered = 0,
    pressTaken = 1,     // an offered press taken: the keyboard is held until its release
    pressHandedOn = 2,  // an offered press not taken, or one whose key was given back
    keptHeld = 3,       // a repeat of the taken press
    heldReleased = 4,   // the taken press's release: the keyboard is free again
    handedBack = 5,     // another key while a taken press is held: it goes to the window in
                        // front, with everything after it, and the held key is given back
  };
  // On the reading thread: the answer to a first press of an offered key, asking the main
  // thread for at most kOfferAnswerWait; a press whose key was given back while it was on the
  // way is handed on. What comes while a taken press is held is answered without asking.
  int answer(const void* event);
  // On the main thread: whether onOffer takes the press.
  bool wouldTake(const void* event);
  // Answers an event that froze the keyboard; nothing when none did. Takes the connection
  // itself, as the reading thread may still answer while the grab is being destroyed.
  static void allow(xcb_connection_t* connection, int answered);
  // Makes the keycodes offered, or no longer, for the reading thread.
  void publishOffered(const std::vector<quint8>& keycodes, bool offered);

  void readKeyboard();
  std::vector<quint8> keycodesOf(quint32 keysym) const;
  std::vector<quint16> modifierSets(Modifiers modifiers) const;
  void ungrab(const std::vector<quint8>& keycodes, const std::vector<quint16>& modifiers);
  void remap();
  void handle(quint8 type, const void* event, int answered);
  // The offered keys whose taken press is held while another key went to the window in
  // front: given back, with a release to onKey in place of the one that window gets.
  void giveBackHeld();
  quint32 grabbedKeysym(quint8 keycode) const;
  // The event with its modifiers; keyEvent() also follows which keys are down.
  KeyEvent describe(quint32 keysym, const void* event, bool pressed) const;
  KeyEvent keyEvent(quint32 keysym, const void* event, bool pressed);

  QByteArray display_;
  std::unique_ptr<XcbConnection> connection_;
  // The keyboard as last read: keysyms per keycode, from minKeycode_ on.
  quint8 minKeycode_ = 0;
  int keysymsPerKeycode_ = 0;
  std::vector<quint32> keysyms_;
  quint16 altMask_ = 0;
  quint16 superMask_ = 0;
  quint16 numLockMask_ = 0;
  quint8 xkbEvent_ = 0;  // the XKB extension's event code; 0 without XKB
  quint32 wmState_ = 0;  // the WM_STATE atom, once interned
  quint32 keyboardWindow_ = 0;  // the window the whole keyboard is held for; 0 when not
  struct Grab {
    Modifiers modifiers;
    std::vector<quint8> keycodes;
    bool offered = false;
  };
  std::map<quint32, Grab> grabs_;
  std::set<quint8> down_;  // grabbed keys held down now
  // Shared with the reading thread, under offersLock_.
  mutable std::mutex offersLock_;
  std::condition_variable offerAnswered_;
  bool offers_ = false;         // a key was ever offered: a press may have frozen the keyboard
  std::set<quint8> offered_;    // the keycodes of the offered keys
  std::set<quint8> takenDown_;  // taken offered presses not released yet (reading thread's)
  std::set<quint8> takenUnheard_;  // taken offered presses not yet handed to onKey
  QObject mainThread_;          // where the reading thread's questions are answered
};

// No key can be grabbed here.
class UnavailableKeyGrab final : public KeyGrab {
 public:
  Availability availability() override { return Availability::never; }
  bool grab(quint32, Modifiers) override { return false; }
  void release(quint32) override {}
  bool isGrabbed(quint32) const override { return false; }
};
