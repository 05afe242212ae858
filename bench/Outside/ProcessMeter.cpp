/*
 * Reads a process's running totals from /proc and turns two readings into rates. sample() takes
 * the totals along with the time, and between() divides their differences by the time that passed,
 * so both samples must come from the same process, the earlier one first. The clock is monotonic,
 * so setting the system time does not disturb the rates.
 */
#include "ProcessMeter.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The value of `key:` in /proc/<pid>[/task/<tid>]/status, or -1.
long long statusField(const std::string& path, const char* key) {
  std::ifstream file(path);
  std::string line;
  const size_t length = std::strlen(key);
  while (std::getline(file, line)) {
    // The key must start the line and be followed by the colon, so "voluntary_ctxt_switches" does
    // not match the "nonvoluntary_ctxt_switches" line.
    if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':') {
      // stoll skips the blanks before the number and stops at a unit such as "kB".
      return std::stoll(line.substr(length + 1));
    }
  }
  return -1;
}

}  // namespace

namespace ProcessMeter {

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

ProcessSample sample(pid_t pid) {
  ProcessSample result;
  result.wallSeconds = monotonicSeconds();
  const std::string base = "/proc/" + std::to_string(pid);
  // utime and stime of /proc/PID/stat include every thread, live and ended.
  std::ifstream stat(base + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or a ')', so fields are
  // counted from the last one.
  const size_t close = text.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Skipping ") " leaves the state first, which is field 3; utime and stime are fields 14 and
    // 15.
    for (int index = 3; fields >> field; ++index) {
      if (index == 14) utime = std::stoull(field);
      if (index == 15) {
        stime = std::stoull(field);
        break;
      }
    }
    // The kernel counts these in clock ticks, so they are divided by the ticks per second.
    result.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  }
  if (DIR* tasks = opendir((base + "/task").c_str())) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      const std::string status = base + "/task/" + entry->d_name + "/status";
      const long long voluntary = statusField(status, "voluntary_ctxt_switches");
      const long long involuntary = statusField(status, "nonvoluntary_ctxt_switches");
      // A thread that ended since the listing gives -1, which must not be added to the sum.
      if (voluntary > 0) result.contextSwitches += voluntary;
      if (involuntary > 0) result.contextSwitches += involuntary;
    }
    closedir(tasks);
  }
  return result;
}

ProcessUse between(const ProcessSample& before, const ProcessSample& after) {
  const double seconds = after.wallSeconds - before.wallSeconds;
  if (seconds <= 0) return {};
  // Threads that ended in between take their switches with them; never report less than 0.
  const long long switches = std::max(0LL, after.contextSwitches - before.contextSwitches);
  // Half a CPU second over 2 s gives 25 percent; several busy threads can exceed 100.
  return {100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds, double(switches) / seconds};
}

double residentMegabytes(pid_t pid) {
  const long long kb = statusField("/proc/" + std::to_string(pid) + "/status", "VmRSS");
  return kb < 0 ? 0 : double(kb) / 1000.0;
}

int threads(pid_t pid) {
  return int(std::max(0LL, statusField("/proc/" + std::to_string(pid) + "/status", "Threads")));
}

}  // namespace ProcessMeter
