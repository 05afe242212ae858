/*
 * Fills a ProcessContext from environment variables, copied as they stand, and from a walk from
 * the bridge's own process up through its parents. On that walk the nearest match settles the
 * terminal device and the agent process, while the furthest settles the hosting application. The
 * tmux binary is found apart from the walk, through the server pid in TMUX. A lookup that finds
 * nothing leaves its field absent.
 */
#include "Zizodu/ContextGatherer.h"

#include <charconv>
#include <vector>

#include "Shared/ProcessTree.h"

namespace ContextGatherer {

namespace {

// A variable that is set but empty comes back as an empty string, not as absent.
std::optional<std::string> variable(const AgentEvents::Environment& environment,
                                    const char* name) {
  const auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

// TMUX is "socket path,server pid,session index"; the server's executable is the tmux
// binary that serves this pane.
std::optional<std::string> tmuxBinary(const AgentEvents::Environment& environment,
                                      const ProcFs& fs) {
  const auto tmux = variable(environment, "TMUX");
  if (!tmux) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::string_view rest = *tmux;
  // Collects the first two pieces that are not empty: "/tmp/tmux-1000/default,4242,0" gives the
  // path and "4242", and the session index is never reached. The pieces are views into the string
  // held by tmux.
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view piece = rest.substr(0, comma);
    if (!piece.empty()) pieces.push_back(piece);
    if (comma == std::string_view::npos || pieces.size() >= 2) break;
    rest.remove_prefix(comma + 1);
  }
  if (pieces.size() < 2) return std::nullopt;
  const std::string_view digits = pieces[1];
  int32_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // The whole piece must be a number that fits 32 bits: "42x" stops before the "x" and is refused.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return ProcessTree::executablePath(pid, fs);
}

std::string lastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isWrapper(std::string_view name) {
  for (const auto wrapper : kWrapperNames) {
    if (wrapper == name) return true;
  }
  return false;
}

}  // namespace

ProcessContext gather(const AgentEvents::Environment& environment, const ProcFs& fs,
                      int32_t selfPID) {
  ProcessContext context;
  context.termProgram = variable(environment, "TERM_PROGRAM");
  context.tmuxPane = variable(environment, "TMUX_PANE");
  context.ghosttyResourcesDir = variable(environment, "GHOSTTY_RESOURCES_DIR");
  context.hostSessionID = variable(environment, "CLAUDE_CODE_HOST_SESSION_ID");
  context.entrypoint = variable(environment, "CLAUDE_CODE_ENTRYPOINT");
  std::map<std::string, std::string> terminalVariables;
  for (const auto name : kTerminalVariables) {
    if (const auto it = environment.find(std::string(name)); it != environment.end()) {
      terminalVariables.emplace(it->first, it->second);
    }
  }
  if (!terminalVariables.empty()) context.environment = std::move(terminalVariables);
  context.tmuxBinary = tmuxBinary(environment, fs);

  // There is no ancestry to walk from such a pid, but the fields from the environment are still
  // returned.
  if (selfPID <= 1) return context;
  int32_t current = selfPID;
  for (int examined = 0; examined < ProcessTree::kMaxWalk; ++examined) {
    const auto record = fs.record(current);
    if (!record) break;
    // The values 0 and -1 stand for no terminal. If the device has no name, the next process up
    // gets its chance.
    if (!context.tty && record->terminalDevice != 0 && record->terminalDevice != -1) {
      if (const auto name = fs.terminalName(record->terminalDevice)) context.tty = "/dev/" + *name;
    }
    // With the bridge, sh and claude going up, the bridge is skipped by its pid and sh by its
    // name, and claude becomes the agent. The walk then goes on for the application.
    const auto path = fs.executablePath(current);
    // A process whose executable cannot be read is taken for the agent: better a live
    // process than none.
    if (!context.agentPID && current != selfPID && !isWrapper(lastComponent(path.value_or("")))) {
      context.agentPID = current;
    }
    if (path) {
      // Later matches are further out, so the outermost application wins.
      if (auto identifier = ProcessTree::applicationIdentifier(*path)) {
        context.terminalBundleID = std::move(identifier);
      }
    }
    // Stops below process 1, which is neither agent nor terminal application.
    if (record->parentPID < 2) break;
    current = record->parentPID;
  }
  return context;
}

}  // namespace ContextGatherer
