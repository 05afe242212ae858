#include "Platform/UnixSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <chrono>

#include "Platform/QuitDeadline.h"

namespace {

int pipeFds[2] = {-1, -1};
// Woken by the handler too: the guard thread's end of it, and the handler's.
int guardFds[2] = {-1, -1};
// From the signal to the process gone, whatever the main thread does meanwhile; the normal
// path ends well before.
constexpr std::chrono::milliseconds kSignalGrace{900};

sigset_t quitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

UnixSignals::UnixSignals(QObject* parent) : QObject(parent) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0) return;
  notifier_ = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    unsigned char number = 0;
    while (read(pipeFds[1], &number, 1) == 1) Q_EMIT terminationRequested(number);
  });
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, guardFds) == 0) {
    const int readEnd = guardFds[1];
    guard_ = std::thread([readEnd] {
      unsigned char number = 0;
      // Zero bytes: the other end was closed, the object is going away.
      if (read(readEnd, &number, 1) == 1) QuitDeadline::start(kSignalGrace);
    });
  }
  struct sigaction action {};
  action.sa_handler = &UnixSignals::handle;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Writing to a bridge that went away must never end the application.
  signal(SIGPIPE, SIG_IGN);
  // One held back since the start is handled now.
  sigset_t quitting = quitSignals();
  pthread_sigmask(SIG_UNBLOCK, &quitting, nullptr);
}

void UnixSignals::holdUntilHandled() {
  sigset_t quitting = quitSignals();
  pthread_sigmask(SIG_BLOCK, &quitting, nullptr);
}

UnixSignals::~UnixSignals() {
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  if (guardFds[0] >= 0) shutdown(guardFds[0], SHUT_RDWR);
  if (guard_.joinable()) guard_.join();
  for (int* fds : {pipeFds, guardFds}) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0) close(fds[i]);
      fds[i] = -1;
    }
  }
}

void UnixSignals::handle(int signalNumber) {
  const unsigned char number = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] auto written = write(pipeFds[0], &number, 1);
  if (guardFds[0] >= 0) {
    [[maybe_unused]] auto woken = write(guardFds[0], &number, 1);
  }
}
