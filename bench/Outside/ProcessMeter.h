#pragma once

// What a running process costs, read from /proc as any observer would: CPU time of all its
// threads (utime + stime), wakeups (voluntary and involuntary context switches summed over
// /proc/PID/task/*/status), resident memory and thread count. A process that is gone reads
// as zeros.
#include <sys/types.h>

struct ProcessSample {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long long contextSwitches = 0;
};

struct ProcessUse {
  double cpuPercent = 0;  // of one core
  double wakeupsPerSecond = 0;
};

namespace ProcessMeter {

ProcessSample sample(pid_t pid);
ProcessUse between(const ProcessSample& before, const ProcessSample& after);
double residentMegabytes(pid_t pid);
int threads(pid_t pid);
double monotonicSeconds();

}  // namespace ProcessMeter
