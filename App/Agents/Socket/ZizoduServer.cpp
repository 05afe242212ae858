#include "Agents/Socket/ZizoduServer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "Agents/Socket/MonotonicTimer.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "Agents/Socket/ZizoduInbox.h"
#include "Agents/Socket/ZizoduOrder.h"
#include "Agents/Socket/ZizoduReplyDrain.h"
#include "Platform/OpenFileLimit.h"
#include "Runtime/SerialQueue.h"
#include "Shared/ZizoduProtocol.h"

Q_LOGGING_CATEGORY(lcSocket, "tamberlyn.socket")

namespace {

constexpr size_t kChunkBytes = 65536;
constexpr size_t kMaxLineBytes = 32 * 1024 * 1024;
// Agents running tools side by side start hooks by the hundred at once. The kernel holds no
// more than net.core.somaxconn (4096 on kernels since 5.4, 128 before); the bridge waits a
// while for a full queue.
constexpr int kListenBacklog = 4096;
// Accepted in one turn of the queue before it looks at the connections being read again.
constexpr int kAcceptsPerTurn = 32;
// Lines at least this long are decoded apart from the queue, which meanwhile reads and answers
// the other clients: decoding a line of many megabytes takes a good part of a second.
constexpr size_t kJudgeApartBytes = 256 * 1024;

using HandedOut = std::deque<std::weak_ptr<ZizoduConnection>>;

// Decodes a complete line and hands its request to the inbox, or closes the connection when it
// does not decode. The request takes `place` in the order of arrival, learning its key, or, on
// the queue, a place of its own behind every line before it. A request that waits for its
// answer is noted in `handedOut` on the queue.
void judge(int fd, const std::string& line, std::shared_ptr<ZizoduOrder::Place> place,
           const std::shared_ptr<ZizoduOrder>& order, const std::shared_ptr<SerialQueue>& queue,
           const std::shared_ptr<std::atomic<int>>& open,
           const std::shared_ptr<ZizoduReplyDrain>& drain,
           const std::shared_ptr<ZizoduInbox>& inbox, const std::shared_ptr<HandedOut>& handedOut) {
  auto request = ZizoduProtocol::decodeRequest(line);
  if (!request) {
    close(fd);
    --*open;
    return;
  }
  std::string key = ZizoduOrder::keyOf(request->agent, request->payload);
  if (place) {
    place->learn(std::move(key));
  } else {
    place = order->arrive(std::move(key));
  }
  auto connection = ZizoduConnection::create(std::move(*request), fd, queue,
                                             [open] { --*open; }, drain);
  connection->setPlace(std::move(place));
  if (!connection->isFinished()) {
    queue->post([handedOut, open, weak = std::weak_ptr(connection)] {
      // Pruned once finished ones could make up half of it, so each request costs little.
      if (handedOut->size() > 2 * size_t(std::max(open->load(), 32))) {
        std::erase_if(*handedOut, [](const auto& noted) {
          const auto held = noted.lock();
          return !held || held->isFinished();
        });
      }
      handedOut->push_back(weak);
    });
  }
  inbox->push(std::move(connection));
}

// A line's connection until the judge takes it: closed, and its slot given back, when the judge
// goes first.
struct Unjudged {
  Unjudged(int fd, std::shared_ptr<std::atomic<int>> open) : fd(fd), open(std::move(open)) {}
  ~Unjudged() {
    if (taken) return;
    close(fd);
    --*open;
  }
  Unjudged(const Unjudged&) = delete;
  Unjudged& operator=(const Unjudged&) = delete;

  const int fd;
  const std::shared_ptr<std::atomic<int>> open;
  bool taken = false;
};

QString errorText(int number) { return QString::fromLocal8Bit(std::strerror(number ? number : EIO)); }

// Creates the folder and any missing parents with mode 0700: the socket and the backups of
// users' settings files live there, and no other local user should reach them.
std::optional<QString> createPrivateDirectory(const std::filesystem::path& dir) {
  std::error_code error;
  if (std::filesystem::is_directory(dir, error)) return std::nullopt;
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto failure = createPrivateDirectory(dir.parent_path())) return failure;
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errorText(errno);
  if (!std::filesystem::is_directory(dir, error)) return errorText(ENOTDIR);
  return std::nullopt;
}

}  // namespace

ZizoduServer::Limits ZizoduServer::Limits::forThisProcess() {
  Limits limits;
  limits.openFileLimit = OpenFileLimit::current;
  return limits;
}

ZizoduServer::ZizoduServer(RequestHandler onRequest, Limits limits)
    : limits_(limits),
      inbox_(ZizoduInbox::create(std::move(onRequest))),
      queue_(std::make_shared<SerialQueue>(QStringLiteral("tamberlyn.zizodu"))),
      drain_(std::make_shared<ZizoduReplyDrain>(queue_)),
      open_(std::make_shared<std::atomic<int>>(0)),
      order_(ZizoduOrder::create()),
      handedOut_(std::make_shared<HandedOut>()) {}

ZizoduServer::~ZizoduServer() {
  stop();
  // Requests still waiting for their turn hold their places, and so the order: let go of.
  order_->clear();
}

std::optional<QString> ZizoduServer::start() {
  if (listenFd_ >= 0) return std::nullopt;
  const std::string path = ZizoduProtocol::socketPath();
  if (auto failure = createPrivateDirectory(ZizoduProtocol::supportDirectory())) return failure;
  // The address holds at most 103 bytes and a NUL; a longer path would be cut off silently.
  if (path.size() > ZizoduProtocol::kMaxSocketPathBytes) return errorText(ENAMETOOLONG);

  // A socket left by an earlier run, or by another running instance, is replaced.
  unlink(path.c_str());

  // Non-blocking, so that one turn of the queue accepts every connection waiting and no more.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errorText(errno);

  // Bound and listening under a name of its own first, then moved to the socket path: a bridge
  // that finds the path can connect, where between bind and listen it would be refused and
  // send its agent to the terminal though the application runs. The name is shorter than the
  // socket path's last part, so it fits wherever the socket path does.
  const std::string staging =
      path.substr(0, path.rfind('/')) + "/.z" + std::to_string(getpid());
  unlink(staging.c_str());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, staging.data(), staging.size());

  // Bound under a private umask, so there is no moment in which another user could connect.
  const mode_t oldMask = umask(077);
  const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  umask(oldMask);
  if (bound != 0 || listen(fd, kListenBacklog) != 0 || chmod(staging.c_str(), 0600) != 0 ||
      rename(staging.c_str(), path.c_str()) != 0) {
    const int error = bound != 0 ? bindError : errno;
    if (bound == 0) unlink(staging.c_str());
    close(fd);
    return errorText(error);
  }
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    socketDevice_ = info.st_dev;
    socketInode_ = info.st_ino;
  }

  timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  chunk_.resize(kChunkBytes);
  listenFd_ = fd;
  queue_->watch(timerFd_, [this] {
    uint64_t expirations;
    [[maybe_unused]] auto got = read(timerFd_, &expirations, sizeof expirations);
    expireReads();
  });
  queue_->watch(fd, [this, fd] { acceptConnections(fd); });
  return std::nullopt;
}

void ZizoduServer::stop() {
  if (listenFd_ < 0) return;
  const int fd = listenFd_;
  listenFd_ = -1;
  // Everything is let go of on the queue, which never waits on a client, and waited for here,
  // so no handler runs on a closed socket or after the server is gone.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  queue_->post([&] {
    closeEverything(fd);
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_one();
  });
  {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
  }

  const std::string path = ZizoduProtocol::socketPath();
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && info.st_dev == socketDevice_ &&
      info.st_ino == socketInode_) {
    unlink(path.c_str());
  }
}

void ZizoduServer::closeEverything(int listenFd) {
  queue_->unwatch(listenFd);
  close(listenFd);
  queue_->unwatch(timerFd_);
  close(timerFd_);
  timerFd_ = -1;
  if (spareFd_ >= 0) close(spareFd_);
  spareFd_ = -1;
  for (const auto& entry : reading_) {
    queue_->unwatch(entry.first);
    close(entry.first);
    --*open_;
  }
  reading_.clear();
  handedOut_->clear();
  // A line being judged is closed with it.
  judge_.reset();
  deadlines_.clear();
  bufferedBytes_ = 0;
}

void ZizoduServer::acceptConnections(int listenFd) {
  for (int turn = 0; turn < kAcceptsPerTurn; ++turn) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) {
        keepRoom();
        refuseWithoutDescriptor(listenFd);
      }
      return;  // nothing more waits, or a failure the next turn may not have
    }
    if (!keepRoom()) {
      // Unread: the bridge sees the end of the stream and lets the agent ask in its terminal.
      if (!refusing_) {
        qCWarning(lcSocket) << "Tamberlyn: too many agent connections at once;"
                            << "new ones are turned away until some finish";
      }
      refusing_ = true;
      close(fd);
      continue;
    }
    refusing_ = false;
    ++*open_;
    const uint64_t serial = ++nextSerial_;
    reading_[fd] = Reading{{}, serial};
    const bool wasEmpty = deadlines_.empty();
    deadlines_.push_back({std::chrono::steady_clock::now() + limits_.lineDeadline, fd, serial});
    if (wasEmpty) armDeadlineTimer();
    queue_->watch(fd, [this, fd] { readFrom(fd); });
  }
}

bool ZizoduServer::keepRoom() {
  int room = limits_.maxConnections;
  if (limits_.openFileLimit) {
    room = std::min(room, OpenFileLimit::agentConnections(limits_.openFileLimit()));
  }
  if (open_->load() <= room) {
    shedding_ = false;
    return open_->load() < room;
  }
  if (!shedding_) {
    qCWarning(lcSocket) << "Tamberlyn: the open-file limit fell below the agent connections held;"
                        << "the newest go back to their terminals";
  }
  shedding_ = true;
  // Lines still being read first, newest first: nobody has been shown them yet.
  while (open_->load() > room && !reading_.empty()) {
    const auto newest = std::max_element(
        reading_.begin(), reading_.end(),
        [](const auto& a, const auto& b) { return a.second.serial < b.second.serial; });
    drop(newest->first);
  }
  // Then the waiting requests, newest first; each gives its slot back as it closes.
  while (open_->load() > room && !handedOut_->empty()) {
    const auto connection = handedOut_->back().lock();
    handedOut_->pop_back();
    if (connection) connection->hangUp();
  }
  return false;
}

void ZizoduServer::refuseWithoutDescriptor(int listenFd) {
  // Every descriptor is taken: the one kept spare makes room to take the waiting connection
  // off the backlog and close it, so the listening socket does not stay ready for ever.
  if (spareFd_ < 0) return;
  close(spareFd_);
  const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) close(fd);
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void ZizoduServer::readFrom(int fd) {
  const auto found = reading_.find(fd);
  if (found == reading_.end()) return;  // a number closed and reused within one turn
  const uint64_t serial = found->second.serial;
  // One chunk per turn: the queue goes round every connection that has bytes waiting.
  auto line = readChunk(fd, chunk_.size());
  if (!line) return;
  catchUp(serial);
  handOver(fd, std::move(*line));
}

std::optional<std::string> ZizoduServer::readChunk(int fd, size_t most) {
  const auto found = reading_.find(fd);
  if (found == reading_.end()) return std::nullopt;  // a number closed and reused within one turn
  const ssize_t n = recv(fd, chunk_.data(), std::min(most, chunk_.size()), MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return std::nullopt;
  if (n <= 0) {
    drop(fd);  // end of stream or an error before the newline: the partial line is dropped
    return std::nullopt;
  }
  const auto* newline = static_cast<const char*>(std::memchr(chunk_.data(), '\n', size_t(n)));
  const size_t taken = newline ? size_t(newline - chunk_.data()) : size_t(n);
  std::string& line = found->second.line;
  if (line.size() + taken > kMaxLineBytes || bufferedBytes_ + taken > limits_.maxBufferedBytes) {
    drop(fd);
    return std::nullopt;
  }
  line.append(chunk_.data(), taken);
  bufferedBytes_ += taken;
  if (!newline) return std::nullopt;  // the bytes after the newline, if any, are never read

  std::string complete = std::move(line);
  bufferedBytes_ -= complete.size();
  reading_.erase(found);
  queue_->unwatch(fd);
  return complete;
}

void ZizoduServer::catchUp(uint64_t serial) {
  // A line begun before the one just read (on a connection made earlier) whose end is already
  // here arrived before it, though its bytes wait to be read in later turns: it is read to its
  // end now and takes its place ahead. A line begun later waits its turn, whatever of it is
  // here. Only what is here is read, so a client that keeps sending holds nothing up.
  std::vector<std::pair<uint64_t, int>> begun;
  for (const auto& [fd, reading] : reading_) {
    if (reading.serial < serial) begun.emplace_back(reading.serial, fd);
  }
  std::sort(begun.begin(), begun.end());
  for (const auto& entry : begun) {
    const int fd = entry.second;
    int here = 0;
    if (ioctl(fd, FIONREAD, &here) != 0) continue;
    for (size_t left = size_t(std::max(here, 0)); left > 0;) {
      const size_t before = reading_.at(fd).line.size();
      if (auto line = readChunk(fd, left)) {
        handOver(fd, std::move(*line));
        break;
      }
      const auto found = reading_.find(fd);
      if (found == reading_.end() || found->second.line.size() == before) break;  // dropped
      left -= std::min(left, found->second.line.size() - before);
    }
  }
}

void ZizoduServer::handOver(int fd, std::string line) {
  if (line.size() < kJudgeApartBytes) {
    judge(fd, line, nullptr, order_, queue_, open_, drain_, inbox_, handedOut_);
    return;
  }
  if (!judge_) judge_ = std::make_unique<SerialQueue>(QStringLiteral("tamberlyn.zizodu.judge"));
  // Its place is taken now, as it arrived: the lines after it that are of its session wait
  // for it however long it takes to decode, and, while its session is not known, all of them.
  auto place = order_->arrive(ZizoduOrder::peekKey(line));
  judge_->post([unjudged = std::make_shared<Unjudged>(fd, open_), place = std::move(place),
                line = std::move(line), order = order_, queue = queue_, open = open_,
                drain = drain_, inbox = inbox_, handedOut = handedOut_]() mutable {
    unjudged->taken = true;
    judge(unjudged->fd, line, std::move(place), order, queue, open, drain, inbox, handedOut);
  });
}

void ZizoduServer::drop(int fd) {
  const auto found = reading_.find(fd);
  if (found == reading_.end()) return;
  bufferedBytes_ -= found->second.line.size();
  reading_.erase(found);
  queue_->unwatch(fd);
  close(fd);
  --*open_;
}

void ZizoduServer::expireReads() {
  const auto now = std::chrono::steady_clock::now();
  while (!deadlines_.empty() && deadlines_.front().at <= now) {
    const Deadline due = deadlines_.front();
    deadlines_.pop_front();
    const auto found = reading_.find(due.fd);
    if (found != reading_.end() && found->second.serial == due.serial) drop(due.fd);
  }
  armDeadlineTimer();
}

void ZizoduServer::armDeadlineTimer() {
  setMonotonicTimer(timerFd_, deadlines_.empty()
                                  ? std::nullopt
                                  : std::optional(deadlines_.front().at));
}
