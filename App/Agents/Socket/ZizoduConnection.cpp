#include "Agents/Socket/ZizoduConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include "Agents/Socket/ZizoduOrder.h"
#include "Agents/Socket/ZizoduReplyDrain.h"
#include "Runtime/MainThread.h"
#include "Runtime/SerialQueue.h"

std::shared_ptr<ZizoduConnection> ZizoduConnection::create(ZizoduRequest request, int fd,
                                                           std::shared_ptr<SerialQueue> queue,
                                                           std::function<void()> onClosed,
                                                           std::shared_ptr<ZizoduReplyDrain> drain) {
  std::shared_ptr<ZizoduConnection> connection(new ZizoduConnection(
      std::move(request), fd, std::move(queue), std::move(onClosed), std::move(drain)));
  if (connection->request_.expectsReply) {
    connection->startWatching();
  } else {
    connection->finished_ = true;
    close(fd);
    if (connection->onClosed_) connection->onClosed_();
  }
  return connection;
}

ZizoduConnection::ZizoduConnection(ZizoduRequest request, int fd,
                                   std::shared_ptr<SerialQueue> queue,
                                   std::function<void()> onClosed,
                                   std::shared_ptr<ZizoduReplyDrain> drain)
    : request_(std::move(request)),
      fd_(fd),
      queue_(std::move(queue)),
      onClosed_(std::move(onClosed)),
      drain_(std::move(drain)) {}

ZizoduConnection::~ZizoduConnection() {
  if (markFinished()) {
    shutdown(fd_, SHUT_RDWR);
    closeSocketOnQueue();
  }
}

void ZizoduConnection::whenDue(std::function<void()> handle) {
  if (place_) {
    place_->whenDue(std::move(handle));
  } else {
    handle();
  }
}

void ZizoduConnection::startWatching() {
  watching_ = true;
  std::weak_ptr<ZizoduConnection> weak = weak_from_this();
  queue_->watch(fd_, [weak, fd = fd_] {
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
    if (n > 0) return;  // the bridge sends nothing more; stray bytes are dropped
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (auto self = weak.lock()) self->hangUp();
  });
}

bool ZizoduConnection::markFinished() {
  std::lock_guard lock(mutex_);
  if (finished_) return false;
  finished_ = true;
  return true;
}

bool ZizoduConnection::isFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

std::function<void()> ZizoduConnection::closer() const {
  return [queue = queue_, fd = fd_, watching = watching_, onClosed = onClosed_] {
    if (watching) queue->unwatch(fd);
    close(fd);
    if (onClosed) onClosed();
  };
}

void ZizoduConnection::closeSocketOnQueue() {
  // The descriptor is closed on the queue that polls it, so its number cannot be reused
  // while the poll loop still looks at it.
  if (queue_->isCurrent()) {
    closer()();
  } else {
    queue_->post(closer());
  }
}

void ZizoduConnection::reply(std::optional<std::string> text) {
  if (!markFinished()) return;
  std::string line = ZizoduProtocol::encode(ZizoduResponse{request_.id, std::move(text)});
  line += '\n';
  // Written on the queue, as the bridge reads: the main thread neither waits for a bridge that
  // does not read nor spends its time in the socket's calls.
  auto write = [drain = drain_ ? drain_ : std::make_shared<ZizoduReplyDrain>(queue_),
                queue = queue_, fd = fd_, watching = watching_, line = std::move(line),
                close = closer()]() mutable {
    // The end of the stream it may see while the answer is written is no news.
    if (watching) queue->unwatch(fd);
    drain->write(fd, std::move(line), [fd, close = std::move(close)] {
      // The bridge sees the end of the stream now, before the queue closes the socket.
      shutdown(fd, SHUT_RDWR);
      close();
    });
  };
  if (queue_->isCurrent()) {
    write();
  } else {
    queue_->post(std::move(write));
  }
}

void ZizoduConnection::hangUp() {
  if (!markFinished()) return;
  closeSocketOnQueue();
  postToMain([self = shared_from_this()] {
    if (self->onDisconnect_) self->onDisconnect_();
  });
}
