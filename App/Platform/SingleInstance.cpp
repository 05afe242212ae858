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

Q_LOGGING_CATEGORY(lcInstance, "tamberlyn.instance")

namespace {

constexpr char kReopen[] = "reopen\n";
// The longest path a socket address holds, with its NUL after it.
constexpr qsizetype kMaxSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;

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
    return Role::primary;
  }
  // Holding the lock, any socket file left here belongs to a primary that is gone.
  QLocalServer::removeServer(socketPath());
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath())) {
    qCWarning(lcInstance).noquote()
        << "Tamberlyn: cannot listen for reopen requests:" << server_->errorString();
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
  return Role::primary;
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
