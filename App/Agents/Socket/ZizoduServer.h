#pragma once

#include <sys/types.h>

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class SerialQueue;
class ZizoduConnection;

// Listens on zizodu.sock in the support directory for the bridge's requests. Accepts and
// reads each request line on its serial queue "tamberlyn.zizodu" and hands every decoded
// request, wrapped in a ZizoduConnection, to onRequest on the main thread.
//
// Framing: each read waits at most 2 s, a line is read in 64 KiB chunks and given up past
// 32 MiB, the first newline ends it, and a line that does not arrive or does not decode is
// closed without an answer.
class ZizoduServer {
 public:
  using RequestHandler = std::function<void(std::shared_ptr<ZizoduConnection>)>;

  explicit ZizoduServer(RequestHandler onRequest);
  ~ZizoduServer();  // stops
  ZizoduServer(const ZizoduServer&) = delete;
  ZizoduServer& operator=(const ZizoduServer&) = delete;

  // Creates the support directory (0700), replaces any file at the socket path, binds,
  // listens and starts accepting. Gives the error's description on failure, nothing on
  // success; a failed start leaves nothing to stop.
  std::optional<QString> start();

  // Stops accepting, closes the listening socket and removes the socket file when it is
  // still the one this server bound. A request still being read is cut off and those waiting
  // to be read are closed unread, so a slow client cannot hold it up; connections already
  // handed out are left as they are. Returns once the queue has let go of the listening
  // socket, which takes no longer than the task the queue is running.
  void stop();

  // Owner's thread.
  bool isListening() const { return listenFd_ >= 0; }

 private:
  // What the queue's reads share with stop(): the socket being read, so that stop() can cut
  // the read short, and whether the server stopped, so that reads still queued do not begin.
  struct Reads {
    // Guarded by mutex.
    std::mutex mutex;
    int readingFd = -1;
    bool stopped = false;
  };

  void acceptConnection(int listenFd);  // on the queue
  static void readRequest(int fd, const std::shared_ptr<SerialQueue>& queue,
                          const std::shared_ptr<Reads>& reads,
                          const RequestHandler& onRequest);  // on the queue
  static std::optional<std::string> readLine(int fd);

  const RequestHandler onRequest_;
  const std::shared_ptr<SerialQueue> queue_;  // shared with the connections it creates
  const std::shared_ptr<Reads> reads_;        // shared with the queued reads
  // The listening socket. Only the owner's thread touches this field; the accept handler
  // gets its own copy of the descriptor, which stays open until the handler is unwatched.
  int listenFd_ = -1;
  // Identity of the socket file this server bound, so stop() never removes another's.
  dev_t socketDevice_ = 0;
  ino_t socketInode_ = 0;
};
