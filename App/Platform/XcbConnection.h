#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QObject;
class QSocketNotifier;

// An xcb reply, freed with free() when it goes out of scope.
template <typename T>
using XcbReply = std::unique_ptr<T, void (*)(void*)>;
template <typename T>
XcbReply<T> ownXcbReply(T* reply) {
  return XcbReply<T>(reply, free);
}

// A connection of our own to an X server, read through the Qt event loop: the connection's
// socket wakes the loop when the server sends something, and every event read is handed to
// the event handler on the thread that made the object. Nothing runs while the server is
// silent. Used by the X11 watchers (pointer, compositor, drag selection) so that what they
// select on the root window never mixes with Qt's own connection. Not copyable.
class XcbConnection {
 public:
  using EventHandler = std::function<void(const xcb_generic_event_t&)>;

  // Connects to `display` ("" means $DISPLAY). isOpen() tells whether that worked.
  explicit XcbConnection(const QByteArray& display = {});
  ~XcbConnection();
  XcbConnection(const XcbConnection&) = delete;
  XcbConnection& operator=(const XcbConnection&) = delete;

  bool isOpen() const { return connection_ != nullptr; }
  xcb_connection_t* get() const { return connection_; }
  // The default screen's root window and number.
  xcb_window_t root() const { return root_; }
  int screenNumber() const { return screenNumber_; }

  // The atom of `name`, interned when missing (XCB_ATOM_NONE on failure).
  xcb_atom_t atom(const char* name) const;
  // The name of `atom`, empty when it has none. Cached.
  QString atomName(xcb_atom_t atom) const;

  // Starts reading events: `handler` gets each one, in order. Call once.
  void listen(EventHandler handler);

  // Starts reading events on a thread of its own, for events that must be answered while the
  // thread that made the object is busy. For each event, on the reading thread, `decide`
  // returns what to do with it; the event goes with that decision to `handler`, on the thread
  // that made the object, in order; then `act` carries the decision out on the reading thread,
  // so that the handler hears of a decision before the server sees its effects. Call once,
  // instead of listen(); drain() and waitFor() do nothing then, as that thread takes every
  // event.
  using Decide = std::function<int(const xcb_generic_event_t&)>;
  using DecidedHandler = std::function<void(const xcb_generic_event_t&, int decision)>;
  void listenOnThread(Decide decide, DecidedHandler handler, DecidedHandler act);

  // Hands every event that xcb has already read to the handler. A request that waits for its
  // reply reads events into xcb's queue without waking the loop; callers that made one
  // outside the handler call this through drainLater() so those events are not left behind.
  void drain();
  void drainLater();

  // Waits up to `ms` for an event that `wanted` accepts and returns it; every other event
  // read meanwhile goes to the handler. Null on time-out or a broken connection.
  std::unique_ptr<xcb_generic_event_t, void (*)(void*)> waitFor(
      const std::function<bool(const xcb_generic_event_t&)>& wanted, int ms);

 private:
  // Ends the thread of listenOnThread(); also when the application quits.
  void endReader();

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  int screenNumber_ = 0;
  EventHandler handler_;
  std::unique_ptr<QSocketNotifier> notifier_;
  DecidedHandler decidedHandler_;
  std::unique_ptr<QObject> owner_;  // receives the reading thread's events
  std::thread reader_;
  uint64_t quitKey_ = 0;  // the reader's registration with the application's workers
  bool drainQueued_ = false;
  mutable std::vector<std::pair<xcb_atom_t, QString>> atomNames_;
};
