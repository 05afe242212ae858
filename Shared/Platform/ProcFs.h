#pragma once

// What the process tree needs to know about running processes, read from /proc on Linux.
// The walks above it take a ProcFs so that a test can describe an ancestry of its own.

#include <cstdint>
#include <optional>
#include <string>

// One process's kernel record: its parent and its controlling terminal.
struct ProcRecord {
  int32_t parentPID = 0;
  // The terminal's device number as the kernel reports it; 0 when there is none.
  int64_t terminalDevice = 0;
};

class ProcFs {
 public:
  virtual ~ProcFs() = default;

  // Full path of the process's executable (from /proc/PID/exe, a trailing " (deleted)"
  // removed, invalid UTF-8 replaced by U+FFFD); nothing when it cannot be read.
  virtual std::optional<std::string> executablePath(int32_t pid) const = 0;

  // The process's parent and terminal (from /proc/PID/stat); nothing when the process is
  // gone or the record cannot be read.
  virtual std::optional<ProcRecord> record(int32_t pid) const = 0;

  // The name under /dev of the character device with this terminal device number, such as
  // "pts/3" or "tty1"; nothing when no such device exists.
  virtual std::optional<std::string> terminalName(int64_t terminalDevice) const = 0;

  // The real /proc of this machine. Safe to use from any thread; lives for the program.
  static const ProcFs& system();
};
