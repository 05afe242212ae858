#pragma once

#include <QObject>
#include <QRegion>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

// Input that an XWayland client cannot get by itself, taken from the Wayland compositor it
// runs under: the keyboard while a window of some other client has it (a native Wayland
// window passes no key to XWayland at all), and presses over other clients' windows.
//
// While anyone holds a claim, a transparent surface on the compositor's overlay layer
// (wlr-layer-shell) covers the output and takes the keyboard exclusively; when the last claim
// goes, the surface goes and the compositor gives the keyboard back to the window that had
// it. The surface takes the pointer only where a claim asks to catch presses, never over the
// claims' pass-through regions (the island and its open menus), so the island keeps its clicks.
// Keys reach the newest claim. Compositors without layer-shell (GNOME's mutter) offer none of
// this: shared() is null there.
//
// Regions are in global logical coordinates of the X screen, which under XWayland at scale 1
// are the output's. Main thread only.
class WaylandInputLayer : public QObject {
  Q_OBJECT

 public:
  struct Key {
    quint32 keysym = 0;
    quint32 text = 0;  // the character it types (UTF-32); 0 for none
    bool pressed = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
  };
  struct Claim {
    // Each press and release while this is the newest claim.
    std::function<void(const Key&)> onKey;
    // A press of any button beside the pass-through region (only with catchPresses).
    std::function<void()> onPressElsewhere;
    // The compositor gave the keyboard to something else (a workspace switch, a window that
    // opened), or the surface was closed.
    std::function<void()> onLost;
    bool catchPresses = false;
    QRegion passThrough;
  };

  // The application's layer under XWayland on a compositor that offers layer-shell; null
  // everywhere else. Connects on first use.
  static WaylandInputLayer* shared();
  // A layer on the Wayland display `display` (an absolute socket path or a name); isValid()
  // tells whether the compositor offers what it needs.
  explicit WaylandInputLayer(const QByteArray& display, QObject* parent = nullptr);
  ~WaylandInputLayer() override;
  bool isValid() const { return display_ != nullptr; }

  // Adds or replaces the claim of `owner`; it becomes the newest.
  void claim(const void* owner, Claim claim);
  // Changes where the pointer passes through for the claim of `owner`; nothing without one.
  void setPassThrough(const void* owner, const QRegion& region);
  void release(const void* owner);
  bool isClaimed(const void* owner) const;
  // Whether an owner other than `owner` holds a claim.
  bool isClaimedByAnother(const void* owner) const;
  // The surface has the keyboard now.
  bool hasKeyboard() const { return keyboardFocus_; }

  struct Globals;
  struct Surface;

 Q_SIGNALS:
  // The surface received the keyboard, or lost it.
  void keyboardChanged();

 private:
  void connectTo(const QByteArray& display);
  void dispatch();
  void flush();
  void update();
  void makeSurface();
  void dropSurface();
  void applyInputRegion();
  void handleKey(quint32 key, bool pressed);
  void handleButton();
  void handleKeyboardLeft();
  void handleConfigure(quint32 serial, quint32 width, quint32 height);

  struct Entry {
    const void* owner;
    Claim claim;
  };
  std::vector<Entry> claims_;  // oldest first
  struct wl_display* display_ = nullptr;
  std::unique_ptr<Globals> globals_;
  std::unique_ptr<Surface> surface_;
  QSocketNotifier* notifier_ = nullptr;  // child
  bool keyboardFocus_ = false;
  bool pointerOnSurface_ = false;

  friend struct WaylandInputLayerListeners;
};
