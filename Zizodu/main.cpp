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

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // An agent that stops reading, or an application that goes away, must not end the bridge
  // with a signal.
  signal(SIGPIPE, SIG_IGN);
  std::string output;
  Bridge::Invocation invocation;
  try {
    // Made first, so that the starter it notes is the process that started this one.
    Bridge::SystemHost host;
    invocation.arguments.assign(argv, argv + argc);
    invocation.environment = Bridge::environmentFrom(environ);
    invocation.input = readAll(STDIN_FILENO);
    output = Bridge::run(invocation, host);
  } catch (...) {
    output = Bridge::earlyExitOutput(invocation.arguments);
  }
  writeAll(STDOUT_FILENO, output);
  return 0;
}
