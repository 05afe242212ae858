#pragma once

// The process context that every bridge request carries: the agent's terminal device and
// process, the application that hosts it, and the terminal-identifying variables by which
// the application later finds the agent's window, tab or pane.

#include <array>
#include <cstdint>
#include <string_view>

#include "Shared/AgentEvents.h"
#include "Shared/Platform/ProcFs.h"
#include "Shared/ZizoduProtocol.h"

namespace ContextGatherer {

// Copied into ProcessContext::environment when set, looked up in this order.
inline constexpr std::array<std::string_view, 14> kTerminalVariables = {
    "ITERM_SESSION_ID",   "TMUX",           "TMUX_PANE",          "CMUX_SURFACE_ID",
    "CMUX_WORKSPACE_ID",  "HERDR_PANE_ID",  "HERDR_TAB_ID",       "HERDR_WORKSPACE_ID",
    "HERDR_SOCKET_PATH",  "HERDR_BIN_PATH", "HERDR_SESSION",      "HERDER_SESSION_ID",
    "DEVIN_PROJECT_DIR",  "CURSOR_PROJECT_DIR"};

// Executable names that only wrap the agent and are never taken for it. The bridge is
// installed as the "tamberlyn-bridge" link, and the link resolves to "tamberlyn-zizodu".
inline constexpr std::array<std::string_view, 8> kWrapperNames = {
    "sh", "bash", "zsh", "dash", "fish", "env", "tamberlyn-bridge", "tamberlyn-zizodu"};

// Builds the context from the environment and from a walk up the ancestry of selfPID (the
// bridge's own process), at most ProcessTree::kMaxWalk processes. Never fails: whatever
// cannot be learnt is left absent, and environment is absent when no listed variable is set.
ProcessContext gather(const AgentEvents::Environment& environment, const ProcFs& fs,
                      int32_t selfPID);

}  // namespace ContextGatherer
