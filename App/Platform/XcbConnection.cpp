/*
 * Owns one X connection and delivers its events in one of two ways: a socket notifier on the Qt
 * event loop, or a reading thread that blocks on the connection and posts each event back. A set
 * owner_ marks the second way, and drain() and waitFor() test it so that two readers never compete
 * for events. A connection that could not be opened leaves connection_ null, and the methods then
 * return empty results or do nothing.
 */
#include "Platform/XcbConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Runtime/WorkerThreads.h"

XcbConnection::XcbConnection(const QByteArray& display) {
  int screen = 0;
  xcb_connection_t* connection =
      xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
  // xcb_connect() returns an object even on failure, never null, and that object must still be
  // given to xcb_disconnect().
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // Steps to the screen named by the display: ":0.1" gives screen 1 and one step. If the server
  // has fewer screens, the connection is given up.
  for (int i = 0; it.rem && i < screen; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
  screenNumber_ = screen;
  root_ = it.data->root;
}

XcbConnection::~XcbConnection() {
  // The thread goes first, since it uses both owner_ and the connection. Destroying owner_ then
  // drops events still queued for it, whose callbacks hold this.
  endReader();
  owner_.reset();
  notifier_.reset();
  if (connection_) xcb_disconnect(connection_);
}

xcb_atom_t XcbConnection::atom(const char* name) const {
  if (!connection_) return XCB_ATOM_NONE;
  xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection_, 0, static_cast<uint16_t>(strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t result = reply->atom;
  free(reply);
  return result;
}

QString XcbConnection::atomName(xcb_atom_t atom) const {
  if (!connection_ || atom == XCB_ATOM_NONE) return {};
  // An atom keeps its name as long as the server runs, so entries never go stale. Failed lookups
  // are not cached.
  for (const auto& [known, name] : atomNames_) {
    if (known == atom) return name;
  }
  xcb_get_atom_name_reply_t* reply =
      xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr);
  if (!reply) return {};
  const QString name =
      QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
  free(reply);
  atomNames_.emplace_back(atom, name);
  return name;
}

void XcbConnection::listen(EventHandler handler) {
  if (!connection_ || notifier_) return;
  handler_ = std::move(handler);
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { drain(); });
  // Replies awaited before listening may have pulled events in already.
  drainLater();
}

void XcbConnection::listenOnThread(Decide decide, DecidedHandler handler, DecidedHandler act) {
  if (!connection_ || notifier_ || owner_) return;
  // The handler and owner_ are set before the thread starts, because its first event may need
  // both.
  decidedHandler_ = std::move(handler);
  owner_ = std::make_unique<QObject>();
  // Quitting ends the thread before main() returns; once it has begun, none starts.
  quitKey_ = WorkerThreads::add([this] { endReader(); });
  if (!quitKey_) return;
  reader_ = std::thread([this, decide = std::move(decide), act = std::move(act)] {
    // Null once the connection is broken or shut down.
    while (xcb_generic_event_t* read = xcb_wait_for_event(connection_)) {
      // Shared between the queued handler call and act, which run on different threads; whichever
      // finishes last frees the event.
      const std::shared_ptr<xcb_generic_event_t> event(read, free);
      const int decision = decide ? decide(*event) : 0;
      QMetaObject::invokeMethod(
          owner_.get(),
          [this, event, decision] {
            if (decidedHandler_) decidedHandler_(*event, decision);
          },
          Qt::QueuedConnection);
      if (act) act(*event, decision);
    }
  });
}

void XcbConnection::endReader() {
  // Runs at quitting and again from the destructor. The second time the key is already 0 and there
  // is no thread left to join.
  WorkerThreads::forget(std::exchange(quitKey_, 0));
  if (!reader_.joinable()) return;
  // The reading thread waits on the socket: closing its reading side ends that wait, and
  // the connection, for good.
  shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
  reader_.join();
}

void XcbConnection::drain() {
  // Cleared before the handler runs, so that a drainLater() made from inside it queues another
  // pass.
  drainQueued_ = false;
  if (!connection_ || owner_) return;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    // The event is freed right after the call; a handler must copy what it wants to keep.
    if (handler_) handler_(*event);
    free(event);
  }
  // A server that went away leaves the socket readable for ever; stop listening to it.
  if (xcb_connection_has_error(connection_) && notifier_) notifier_->setEnabled(false);
}

void XcbConnection::drainLater() {
  // Several calls before the loop turns lead to one drain. With the notifier as context,
  // destroying it cancels the queued call.
  if (!notifier_ || drainQueued_) return;
  drainQueued_ = true;
  QMetaObject::invokeMethod(
      notifier_.get(), [this] { drain(); }, Qt::QueuedConnection);
}

std::unique_ptr<xcb_generic_event_t, void (*)(void*)> XcbConnection::waitFor(
    const std::function<bool(const xcb_generic_event_t&)>& wanted, int ms) {
  using Event = std::unique_ptr<xcb_generic_event_t, void (*)(void*)>;
  if (!connection_ || owner_) return Event(nullptr, free);
  // Requests still buffered would otherwise not reach the server, and the event they cause would
  // never come.
  xcb_flush(connection_);
  QElapsedTimer timer;
  timer.start();
  while (!xcb_connection_has_error(connection_)) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      if (wanted(*event)) {
        // Events behind this one may already be in xcb's queue, where the socket no longer
        // announces them.
        drainLater();
        return Event(event, free);
      }
      if (handler_) handler_(*event);
      free(event);
    }
    // Worked out anew each round, so unwanted events do not extend the wait: with 500 ms allowed
    // and 180 gone, poll() gets 320. The queue is looked at once even when ms is 0.
    const qint64 left = ms - timer.elapsed();
    if (left <= 0) break;
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    // The result is not needed: readable, timed out or interrupted, the loop looks at the queue
    // and the clock again.
    poll(&fd, 1, static_cast<int>(left));
  }
  return Event(nullptr, free);
}
