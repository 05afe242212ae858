#include "Platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcInstance, "tamberlyn.instance")

namespace {

constexpr char kReopen[] = "reopen\n";
// The longest path a socket address holds, with its NUL after it.
constexpr qsizetype kMaxSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;
// How often a primary makes sure that its lock and socket are still where later starts look.
constexpr int kGuardIntervalMs = 1000;

bool makePrivateFolder(const QString& folder) {
  if (QDir(folder).exists()) return true;
  const QString parent = QFileInfo(folder).absolutePath();
  if (parent != folder && !makePrivateFolder(parent)) return false;
  return mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file
  if (lockFd_ >= 0) close(lockFd_);
}

QString SingleInstance::lockPath() const { return folder_ + QStringLiteral("/instance.lock"); }

QString SingleInstance::socketPath() const { return folder_ + QStringLiteral("/instance.sock"); }

QString SingleInstance::socketPathProblem() const {
  const qsizetype bytes = QFile::encodeName(socketPath()).size();
  if (bytes <= kMaxSocketPathBytes) return {};
  return QStringLiteral("the path of its socket is too long (%1 bytes, at most %2): %3")
      .arg(bytes)
      .arg(kMaxSocketPathBytes)
      .arg(socketPath());
}

SingleInstance::Role SingleInstance::claim() {
  if (lockFd_ >= 0) return Role::primary;
  if (!makePrivateFolder(folder_)) return Role::failed;
  const int fd = open(QFile::encodeName(lockPath()).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Role::failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    close(fd);
    return taken ? Role::secondary : Role::failed;
  }
  lockFd_ = fd;

  if (const QString problem = socketPathProblem(); !problem.isEmpty()) {
    qCWarning(lcInstance).noquote() << "Tamberlyn: cannot listen for reopen requests:" << problem;
  } else {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    listen();
  }
  auto* guard = new QTimer(this);
  connect(guard, &QTimer::timeout, this, &SingleInstance::keepClaim);
  guard->start(kGuardIntervalMs);
  return Role::primary;
}

void SingleInstance::listen() {
  // Holding the lock, any socket file left here belongs to a primary that is gone.
  server_->close();
  QLocalServer::removeServer(socketPath());
  socketInode_ = 0;
  if (!server_->listen(socketPath())) {
    qCWarning(lcInstance).noquote()
        << "Tamberlyn: cannot listen for reopen requests:" << server_->errorString();
    return;
  }
  struct stat info {};
  if (::lstat(QFile::encodeName(socketPath()).constData(), &info) == 0) socketInode_ = info.st_ino;
}

void SingleInstance::keepClaim() {
  struct stat held {}, atPath {};
  if (::fstat(lockFd_, &held) != 0) return;
  const bool lockInPlace = ::lstat(QFile::encodeName(lockPath()).constData(), &atPath) == 0 &&
                           atPath.st_dev == held.st_dev && atPath.st_ino == held.st_ino;
  if (!lockInPlace) {
    // The folder (or the lock in it) was removed: a later start would find no lock and run
    // beside this one. The lock is made and taken again at its path; failing that, at the
    // next check.
    if (!makePrivateFolder(folder_)) return;
    const int fd = open(QFile::encodeName(lockPath()).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      if (!lostClaimLogged_) {
        lostClaimLogged_ = true;
        qCWarning(lcInstance) << "Tamberlyn: the instance lock was removed and another instance "
                                 "took it meanwhile";
      }
      return;
    }
    close(lockFd_);
    lockFd_ = fd;
    lostClaimLogged_ = false;
    qCInfo(lcInstance) << "Tamberlyn: the instance lock was removed and is taken again";
  }
  if (!server_) return;
  struct stat socket {};
  const bool socketInPlace =
      ::lstat(QFile::encodeName(socketPath()).constData(), &socket) == 0 &&
      S_ISSOCK(socket.st_mode) && socket.st_ino == socketInode_;
  if (!socketInPlace) listen();
}

void SingleInstance::readRequest() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto consume = [this, socket] {
      if (!socket->canReadLine()) {
        // A peer that sends more than a request line without ending it is not one of ours.
        if (socket->bytesAvailable() > 64) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(64);
      socket->disconnectFromServer();
      if (line == kReopen) Q_EMIT reopenRequested();
    };
    connect(socket, &QLocalSocket::readyRead, this, consume);
    // The request may have arrived with the connection.
    if (socket->bytesAvailable() > 0) consume();
  }
}

bool SingleInstance::requestReopen(int timeoutMs) {
  if (!socketPathProblem().isEmpty()) return false;
  const QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
      socket.write(kReopen);
      const bool sent = socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
      return sent;
    }
    QThread::msleep(50);
  }
  return false;
}
