/*
 * Builds plan texts of chosen size or shape and submits one to the application over a Unix socket,
 * as a permission request in a single line. The descriptor send() returns keeps that request's
 * connection open, and closedByApplication() then checks it without blocking.
 */
#include "PlanLoad.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "Shared/ZizoduProtocol.h"
#include "Zizodu/Uuid.h"

namespace PlanLoad {

std::string markdown(size_t bytes, int seed) {
  std::string text = "# Plan " + std::to_string(seed) + "\n\n";
  // The size is tested before each step, so the text reaches `bytes` and may run past it by the
  // last step. Headings fall on steps 1, 51, 101: step 51 gives 51 / 50 + 1 = Part 2.
  for (int step = 1; text.size() < bytes; ++step) {
    if (step % 50 == 1) text += "\n## Part " + std::to_string(step / 50 + 1) + "\n\n";
    text += std::to_string(step) + ". Change `module_" + std::to_string(step) +
            ".cpp` so that **every** caller checks the result, then run the tests again\n";
    if (step % 200 == 0) text += "```\nmake test JOBS=3\n```\n";
  }
  return text;
}

std::string steps(int lines, int seed) {
  std::string text = "# Plan " + std::to_string(seed) + "\n";
  for (int step = 1; step <= lines; ++step)
    text += "step " + std::to_string(step) + " of something\n";
  return text;
}

std::string nestedList(int levels) {
  std::string text;
  // Indents two spaces per level, so the text grows with the square of `levels`: 3 levels take 7 +
  // 9 + 11 = 27 bytes.
  for (int level = 0; level < levels; ++level) text += std::string(2 * level, ' ') + "- step\n";
  return text;
}

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int send(const std::string& socketPath, const std::string& session, const std::string& plan) {
  const nlohmann::json payload = {{"hook_event_name", "PermissionRequest"},
                                  {"session_id", session},
                                  {"cwd", "/tmp"},
                                  {"tool_name", "ExitPlanMode"},
                                  {"tool_input", {{"plan", plan}}}};
  ZizoduRequest request;
  request.id = makeUuid();
  request.agent = AgentKind::claude;
  request.payload = payload.dump();
  request.expectsReply = true;
  const std::string line = ZizoduProtocol::encode(request) + "\n";

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  for (size_t written = 0; written < line.size();) {
    // One call may take only part of a long line, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error instead of a fatal SIGPIPE, and the `::` avoids this namespace's own send().
    const ssize_t n = ::send(fd, line.data() + written, line.size() - written, MSG_NOSIGNAL);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    written += size_t(n);
  }
  return fd;
}

bool closedByApplication(int fd) {
  pollfd ready{fd, POLLIN, 0};
  // Nothing to read means still open. A hang-up also wakes poll(), and recv() then returns 0; a
  // reply byte gives false and is consumed.
  if (poll(&ready, 1, 0) <= 0) return false;
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace PlanLoad
