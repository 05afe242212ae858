#include "Platform/ProcessLiveness.h"

#include <cerrno>
#include <csignal>

namespace ProcessLiveness {

bool isGone(qint32 pid) {
  // kill() with 0 or a negative id addresses process groups, which says nothing about the
  // agent itself.
  if (pid <= 0) return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace ProcessLiveness
