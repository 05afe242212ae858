#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Shared/ZizoduProtocol.h"

class SerialQueue;
class ZizoduPlace;
class ZizoduReplyDrain;

// One accepted bridge connection with its decoded request. It is answered or closed exactly
// once: at once when the request expects no answer, by reply(), or by the bridge going away
// first (then onDisconnect runs on the main thread).
//
// Owned through shared_ptr: the server hands it to the main thread, and a pending decision
// keeps it until it is answered. Releasing an unanswered connection closes it, so the bridge
// sees the end of the stream and prints nothing.
class ZizoduConnection : public std::enable_shared_from_this<ZizoduConnection> {
 public:
  // Takes ownership of `fd`. When the request expects no answer the socket is closed here,
  // on the server's queue, before the request reaches the application. `onClosed`, when
  // given, runs once right after the socket is closed, on whichever thread closes it. An
  // answer that does not fit in the socket at once is finished by `drain` (one of the
  // connection's own when none is given).
  static std::shared_ptr<ZizoduConnection> create(ZizoduRequest request, int fd,
                                                  std::shared_ptr<SerialQueue> queue,
                                                  std::function<void()> onClosed = {},
                                                  std::shared_ptr<ZizoduReplyDrain> drain = {});
  ~ZizoduConnection();
  ZizoduConnection(const ZizoduConnection&) = delete;
  ZizoduConnection& operator=(const ZizoduConnection&) = delete;

  const ZizoduRequest& request() const { return request_; }
  // Frees the request's payload text once the application has read what it needs of it: a
  // decision keeps its connection as long as it waits, and a payload may be megabytes. Main
  // thread.
  void releasePayload() { std::string().swap(request_.payload); }

  // Writes the answer line ({"id":…} plus "stdout" when a text is given) on the server's
  // queue, as the bridge reads it, and then closes the connection; returns at once. Main
  // thread. Does nothing on a finished connection.
  void reply(std::optional<std::string> text = std::nullopt);

  // The request's place among the lines that arrived (ZizoduOrder). Set by the server before
  // it hands the connection out.
  void setPlace(std::shared_ptr<ZizoduPlace> place) { place_ = std::move(place); }

  // Runs `handle` on the main thread once the requests that arrived before this one and may be
  // of its session have been handled: at once, before returning, when they have (or when the
  // connection has no place). Main thread; called once.
  void whenDue(std::function<void()> handle);

  // Called on the main thread when the bridge goes away before an answer. Main thread only.
  void setOnDisconnect(std::function<void()> callback) { onDisconnect_ = std::move(callback); }

  bool isFinished() const;

  // Closes the connection unanswered, as when the bridge goes away first: the bridge sees the
  // end of the stream and the agent asks in its terminal; onDisconnect runs on the main thread.
  // Any thread. Does nothing on a finished connection.
  void hangUp();

 private:
  ZizoduConnection(ZizoduRequest request, int fd, std::shared_ptr<SerialQueue> queue,
                   std::function<void()> onClosed, std::shared_ptr<ZizoduReplyDrain> drain);
  void startWatching();
  bool markFinished();               // true for the one caller that finishes the connection
  void closeSocketOnQueue();         // stops the watch and closes fd on the server's queue
  std::function<void()> closer() const;  // what closeSocketOnQueue runs on the queue

  // Set once at creation; only the payload is freed later, on the main thread.
  ZizoduRequest request_;
  const int fd_;
  const std::shared_ptr<SerialQueue> queue_;
  const std::function<void()> onClosed_;
  const std::shared_ptr<ZizoduReplyDrain> drain_;

  // Guarded by mutex_: only the flag, never held across a write or a close.
  mutable std::mutex mutex_;
  bool finished_ = false;

  bool watching_ = false;  // a peer watch exists; written before the connection is shared
  std::shared_ptr<ZizoduPlace> place_;  // written before the connection is shared
  std::function<void()> onDisconnect_;  // main thread only
};
