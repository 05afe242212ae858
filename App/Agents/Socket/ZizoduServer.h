#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class SerialQueue;
class ZizoduConnection;
class ZizoduInbox;
class ZizoduOrder;
class ZizoduReplyDrain;

// Listens on zizodu.sock in the support directory for the bridge's requests. Accepts and
// reads every connection on its serial queue "tamberlyn.zizodu" and hands every decoded
// request, wrapped in a ZizoduConnection, to onRequest on the main thread, through an inbox that
// the main thread takes a slice at a time (ZizoduInbox).
//
// Connections are read side by side, each as its bytes arrive, so a client that sends slowly,
// sends half a line or nothing at all never holds up another's request; a long line is decoded
// on a queue of its own ("tamberlyn.zizodu.judge"), so neither does a client that sends much.
// Each request keeps its line's place in the order of arrival (ZizoduOrder), by which the
// application takes the events of one session in the order they came.
// Framing: the first newline ends a line; a connection that has not sent a whole line within
// the line deadline, whose line passes 32 MiB (closed as soon as it does), or that would take
// the bytes of all lines being read past their budget, is closed without an answer, as is a
// line that does not decode.
//
// The server holds at most as many connections at once (being read, or handed out and not
// finished) as the open-file limit leaves room for once a reserve for the rest of the
// application is set aside (OpenFileLimit::agentConnections), read again at each accept: one
// beyond that is closed at once unread, so that the bridge behind it gives up as when the
// application is not running, and the descriptors the rest of the application needs stay
// free. When the limit falls below what is held (`prlimit --pid`), the newest connections are
// closed unanswered until the reserve is free again: their bridges let the agents ask in the
// terminal, where a process out of descriptors would end and lose every answer.
class ZizoduServer {
 public:
  using RequestHandler = std::function<void(std::shared_ptr<ZizoduConnection>)>;

  struct Limits {
    // Never more than this many, whatever the open-file limit allows.
    int maxConnections = 1 << 20;
    std::chrono::milliseconds lineDeadline{3000};
    size_t maxBufferedBytes = 64u * 1024 * 1024;
    // The soft open-file limit now; called on the server's queue.
    std::function<rlim_t()> openFileLimit;

    // What this process can hold, from its open-file limit as it is at each accept.
    static Limits forThisProcess();
  };

  explicit ZizoduServer(RequestHandler onRequest, Limits limits = Limits::forThisProcess());
  ~ZizoduServer();  // stops
  ZizoduServer(const ZizoduServer&) = delete;
  ZizoduServer& operator=(const ZizoduServer&) = delete;

  // Creates the support directory (0700), replaces any file at the socket path, binds and
  // listens under a name of its own, moves the socket to the path (which so never shows a
  // socket that refuses) and starts accepting. Gives the error's description on failure, nothing on
  // success; a failed start leaves nothing to stop.
  std::optional<QString> start();

  // Stops accepting, closes the listening socket and removes the socket file when it is
  // still the one this server bound. Requests still being read are closed unread; connections
  // already handed out are left as they are. Returns once the queue has let go of every
  // socket, which takes no longer than the task or read the queue is running.
  void stop();

  // Owner's thread.
  bool isListening() const { return listenFd_ >= 0; }

  // Connections open now, being read or handed out and not yet finished. Any thread.
  int openConnections() const { return open_->load(); }

 private:
  struct Reading {
    std::string line;
    uint64_t serial = 0;  // tells a descriptor's number apart from its reuse
  };
  struct Deadline {
    std::chrono::steady_clock::time_point at;
    int fd = -1;
    uint64_t serial = 0;
  };

  // On the queue.
  void acceptConnections(int listenFd);
  // How many connections fit now; closes the newest beyond that. True when one more fits.
  bool keepRoom();
  void refuseWithoutDescriptor(int listenFd);
  void readFrom(int fd);
  // Reads up to `most` bytes; the line when its newline came, else nothing (also when the
  // connection was dropped).
  std::optional<std::string> readChunk(int fd, size_t most);
  // Reads to their end the lines already here of the connections made before the one numbered
  // `serial`, whose line was just read, and hands them over first.
  void catchUp(uint64_t serial);
  void drop(int fd);
  void expireReads();
  void armDeadlineTimer();
  void handOver(int fd, std::string line);
  void closeEverything(int listenFd);

  const Limits limits_;
  const std::shared_ptr<ZizoduInbox> inbox_;  // hands requests to onRequest
  const std::shared_ptr<SerialQueue> queue_;  // shared with the connections it creates
  // Finishes the answers that do not fit in a socket at once; shared with the connections.
  const std::shared_ptr<ZizoduReplyDrain> drain_;
  // Shared with the connections, which give their slot back when they close.
  const std::shared_ptr<std::atomic<int>> open_;
  // The order in which lines arrived; shared with the connections, which hold their places.
  const std::shared_ptr<ZizoduOrder> order_;

  // The listening socket. Only the owner's thread touches this field; the accept handler
  // gets its own copy of the descriptor, which stays open until the handler is unwatched.
  int listenFd_ = -1;
  // Identity of the socket file this server bound, so stop() never removes another's.
  dev_t socketDevice_ = 0;
  ino_t socketInode_ = 0;

  // Set in start() before the queue sees them; used on the queue until stop() closes them.
  int timerFd_ = -1;  // fires at the earliest line deadline
  int spareFd_ = -1;  // given up for a moment to refuse a connection when descriptors run out

  // The queue's own.
  std::unordered_map<int, Reading> reading_;
  // Connections handed out that wait for an answer, oldest first; finished ones are dropped as
  // they are met. Shared with the judge, which adds to it through the queue.
  const std::shared_ptr<std::deque<std::weak_ptr<ZizoduConnection>>> handedOut_;
  std::unique_ptr<SerialQueue> judge_;  // decodes long lines; made for the first
  std::deque<Deadline> deadlines_;  // in order of acceptance, so in order of expiry
  uint64_t nextSerial_ = 0;
  size_t bufferedBytes_ = 0;  // of every line being read
  std::string chunk_;         // one read's bytes
  bool refusing_ = false;     // connections are being refused; said once per episode
  bool shedding_ = false;     // held connections are being closed; said once per episode
};
