#include "Agents/Socket/ZizoduServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "Agents/Socket/ZizoduConnection.h"
#include "Runtime/MainThread.h"
#include "Runtime/SerialQueue.h"
#include "Shared/ZizoduProtocol.h"

namespace {

constexpr size_t kChunkBytes = 65536;
constexpr size_t kMaxLineBytes = 32 * 1024 * 1024;
constexpr int kListenBacklog = 64;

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

ZizoduServer::ZizoduServer(RequestHandler onRequest)
    : onRequest_(std::move(onRequest)),
      queue_(std::make_shared<SerialQueue>(QStringLiteral("tamberlyn.zizodu"))),
      reads_(std::make_shared<Reads>()) {}

ZizoduServer::~ZizoduServer() { stop(); }

std::optional<QString> ZizoduServer::start() {
  if (listenFd_ >= 0) return std::nullopt;
  const std::string path = ZizoduProtocol::socketPath();
  if (auto failure = createPrivateDirectory(ZizoduProtocol::supportDirectory())) return failure;
  // The address holds at most 103 bytes and a NUL; a longer path would be cut off silently.
  if (path.size() > ZizoduProtocol::kMaxSocketPathBytes) return errorText(ENAMETOOLONG);

  // A socket left by an earlier run, or by another running instance, is replaced.
  unlink(path.c_str());

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errorText(errno);

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());

  // Bound under a private umask, so there is no moment in which another user could connect.
  const mode_t oldMask = umask(077);
  const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  umask(oldMask);
  if (bound != 0 || listen(fd, kListenBacklog) != 0) {
    const int error = bound != 0 ? bindError : errno;
    close(fd);
    return errorText(error);
  }
  chmod(path.c_str(), 0600);
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    socketDevice_ = info.st_dev;
    socketInode_ = info.st_ino;
  }

  {
    std::lock_guard lock(reads_->mutex);
    reads_->stopped = false;
  }
  listenFd_ = fd;
  queue_->watch(fd, [this, fd] { acceptConnection(fd); });
  return std::nullopt;
}

void ZizoduServer::stop() {
  if (listenFd_ < 0) return;
  const int fd = listenFd_;
  listenFd_ = -1;
  {
    // A client that sends a byte now and then could keep the read going for as long as it
    // likes; shutting its socket down ends the read at once, and reads still queued see the
    // flag and close their sockets unread.
    std::lock_guard lock(reads_->mutex);
    reads_->stopped = true;
    if (reads_->readingFd >= 0) shutdown(reads_->readingFd, SHUT_RDWR);
  }
  // Unwatch and close on the queue, and wait for it, so no accept runs on a closed socket.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  queue_->post([&] {
    queue_->unwatch(fd);
    close(fd);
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

void ZizoduServer::acceptConnection(int listenFd) {
  const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;  // the watch fires again while connections wait
  // Read behind whatever is already queued.
  queue_->post([reads = reads_, queue = queue_, onRequest = onRequest_, fd] {
    readRequest(fd, queue, reads, onRequest);
  });
}

void ZizoduServer::readRequest(int fd, const std::shared_ptr<SerialQueue>& queue,
                               const std::shared_ptr<Reads>& reads,
                               const RequestHandler& onRequest) {
  {
    std::lock_guard lock(reads->mutex);
    if (reads->stopped) {
      close(fd);
      return;
    }
    reads->readingFd = fd;
  }
  const auto line = readLine(fd);
  bool stopped;
  {
    // From here on stop() no longer touches the descriptor, which may be closed or handed on.
    std::lock_guard lock(reads->mutex);
    reads->readingFd = -1;
    stopped = reads->stopped;
  }
  if (!line || stopped) {
    close(fd);
    return;
  }
  auto request = ZizoduProtocol::decodeRequest(*line);
  if (!request) {
    close(fd);
    return;
  }
  auto connection = ZizoduConnection::create(std::move(*request), fd, queue);
  postToMain([onRequest, connection] { onRequest(connection); });
}

std::optional<std::string> ZizoduServer::readLine(int fd) {
  timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  std::string line;
  std::string buffer(kChunkBytes, '\0');
  while (true) {
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return std::nullopt;  // end of stream, error or 2 s of silence: the partial line is dropped
    }
    const auto* newline = static_cast<const char*>(std::memchr(buffer.data(), '\n', size_t(n)));
    if (newline) {
      line.append(buffer.data(), newline - buffer.data());
      return line;
    }
    line.append(buffer.data(), size_t(n));
    if (line.size() > kMaxLineBytes) return std::nullopt;
  }
}
