#pragma once

#include <map>
#include <string>

#include "Shared/Platform/ProcFs.h"

// An ancestry described by the test: each process with its parent, terminal and executable.
// A process that is not described has no record; one without a path has no executable.
class FakeProcFs final : public ProcFs {
 public:
  struct Process {
    int32_t parent = 1;
    std::string path;  // empty: the executable cannot be read
    int64_t terminal = 0;
  };

  void add(int32_t pid, Process process) { processes_[pid] = std::move(process); }
  void addTerminal(int64_t device, std::string name) { terminals_[device] = std::move(name); }

  std::optional<std::string> executablePath(int32_t pid) const override {
    const auto it = processes_.find(pid);
    if (it == processes_.end() || it->second.path.empty()) return std::nullopt;
    return it->second.path;
  }
  std::optional<ProcRecord> record(int32_t pid) const override {
    const auto it = processes_.find(pid);
    if (it == processes_.end()) return std::nullopt;
    return ProcRecord{it->second.parent, it->second.terminal};
  }
  std::optional<std::string> terminalName(int64_t device) const override {
    const auto it = terminals_.find(device);
    if (it == terminals_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<int32_t, Process> processes_;
  std::map<int64_t, std::string> terminals_;
};
