#include "Platform/OpenFileLimit.h"

#include <algorithm>

namespace {

// Descriptors kept for everything but agent connections. An idle application holds about 60.
constexpr rlim_t kReservedDescriptors = 256;
// What is taken for a limit that is not there (or cannot be read); a million open connections
// is past anything the rest of the system would let through.
constexpr rlim_t kNoLimit = rlim_t(1) << 20;

}  // namespace

rlim_t OpenFileLimit::raiseToHardLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
  if (files.rlim_cur == files.rlim_max) return files.rlim_cur;
  const rlim_t before = files.rlim_cur;
  files.rlim_cur = files.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : before;
}

rlim_t OpenFileLimit::current() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return kNoLimit;
  return std::min(files.rlim_cur, kNoLimit);
}

int OpenFileLimit::agentConnections(rlim_t softLimit) {
  const rlim_t available = std::min(softLimit, kNoLimit);
  // A small limit still leaves half of it to the agents.
  const rlim_t reserve = std::min(kReservedDescriptors, available / 2);
  return int(available - reserve);
}
