// tamberlyn-zizodu: run by an agent's hook once per event. Exits 0 on every path, writes
// nothing to standard error and at most one thing to standard output.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Zizodu/Bridge.h"

extern char** environ;

namespace {

std::string readAll(int fd) {
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // An agent that stops reading, or an application that goes away, must not end the bridge
  // with a signal.
  signal(SIGPIPE, SIG_IGN);
  // Made first, so that the starter it notes is the process that started this one.
  Bridge::SystemHost host;
  Bridge::Invocation invocation;
  try {
    invocation.arguments.assign(argv, argv + argc);
    invocation.environment = Bridge::environmentFrom(environ);
    invocation.input = readAll(STDIN_FILENO);
    // Prints as it goes.
    Bridge::run(invocation, host);
  } catch (...) {
    host.print(Bridge::earlyExitOutput(invocation.arguments));
  }
  return 0;
}
