#pragma once

#include <QObject>
#include <QString>
#include <sys/types.h>

class QLocalServer;

// Keeps one running application per user and support folder. The first process to claim a
// lock file in the support folder is the primary: it listens on a small socket of its own
// beside the lock and reports every "reopen" a later start sends. A later start finds the
// lock taken, asks the primary to reopen and is expected to exit.
//
// The lock is an flock(2) on "instance.lock", so it goes away with the process however that
// ends; the socket is "instance.sock" (never the agents' zizodu.sock), readable only by the
// user. The support folder may be removed while the primary runs: every second the primary
// checks that the lock and the socket are still in place, and makes and takes them again
// when they are not. Main thread only.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role { primary, secondary, failed };

  // `folder` is where the lock and the socket live (made 0700 when missing).
  explicit SingleInstance(QString folder, QObject* parent = nullptr);
  ~SingleInstance() override;  // releases the lock and removes the socket of a primary
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Claims the lock. As the primary, starts listening for reopen requests. `failed` when the
  // folder or the lock file cannot be made: the caller then runs on as if it were alone.
  Role claim();

  // As a secondary: tells the primary to reopen. The primary may still be starting, so this
  // tries again for up to `timeoutMs`. False when no primary answered in time, and at once when
  // the socket's path is too long.
  bool requestReopen(int timeoutMs = 3000);

  QString lockPath() const;
  QString socketPath() const;
  // Why no socket can be made at socketPath() (its path does not fit a socket address); empty
  // when one can.
  QString socketPathProblem() const;

 Q_SIGNALS:
  // A later start asked this primary to reopen.
  void reopenRequested();

 private:
  void readRequest();
  // (Re)listens at socketPath(), replacing whatever is there.
  void listen();
  // Takes the lock and the socket again when they are gone from their paths.
  void keepClaim();

  const QString folder_;
  int lockFd_ = -1;
  QLocalServer* server_ = nullptr;  // child; primary only
  ino_t socketInode_ = 0;           // the socket file this primary made
  bool lostClaimLogged_ = false;
};
