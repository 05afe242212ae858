#include "Agents/Socket/ZizoduConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/MainThread.h"
#include "Runtime/SerialQueue.h"

std::shared_ptr<ZizoduConnection> ZizoduConnection::create(ZizoduRequest request, int fd,
                                                           std::shared_ptr<SerialQueue> queue,
                                                           std::function<void()> onClosed) {
  std::shared_ptr<ZizoduConnection> connection(
      new ZizoduConnection(std::move(request), fd, std::move(queue), std::move(onClosed)));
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
                                   std::function<void()> onClosed)
    : request_(std::move(request)),
      fd_(fd),
      queue_(std::move(queue)),
      onClosed_(std::move(onClosed)) {}

ZizoduConnection::~ZizoduConnection() {
  if (markFinished()) {
    shutdown(fd_, SHUT_RDWR);
    closeSocketOnQueue();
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
    if (auto self = weak.lock()) self->peerClosed();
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

void ZizoduConnection::closeSocketOnQueue() {
  // The descriptor is closed on the queue that polls it, so its number cannot be reused
  // while the poll loop still looks at it.
  const int fd = fd_;
  const bool watching = watching_;
  auto queue = queue_;
  auto finish = [queue, fd, watching, onClosed = onClosed_] {
    if (watching) queue->unwatch(fd);
    close(fd);
    if (onClosed) onClosed();
  };
  if (queue->isCurrent()) {
    finish();
  } else {
    queue->post(std::move(finish));
  }
}

void ZizoduConnection::reply(std::optional<std::string> text) {
  if (!markFinished()) return;
  std::string line = ZizoduProtocol::encode(ZizoduResponse{request_.id, std::move(text)});
  line += '\n';
  // One write; a bridge that has gone away makes it fail, which changes nothing.
  [[maybe_unused]] auto written = send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
  // The bridge sees the end of the stream now, even while the queue is busy reading
  // another request.
  shutdown(fd_, SHUT_RDWR);
  closeSocketOnQueue();
}

void ZizoduConnection::peerClosed() {
  if (!markFinished()) return;
  closeSocketOnQueue();
  postToMain([self = shared_from_this()] {
    if (self->onDisconnect_) self->onDisconnect_();
  });
}
