#pragma once

#include <QString>

#include "Agents/Hooks/AgentSetup.h"

// What a usage-limit row says of Claude Code when its program was not found. It says "not
// installed" only where the agent's own row says so too: an agent whose folder, hooks or
// sessions were found shows as connected there (Claude Code run from an editor has no program
// of its own on the PATH), and then only the program the limits come from is missing.
inline QString claudeProgramMissingText(AgentSetup::State agent) {
  return agent == AgentSetup::State::notInstalled
             ? QStringLiteral("Claude Code is not installed")
             : QStringLiteral("The claude command was not found");
}
