#pragma once

// Plans far larger than any card, sent to the application's socket as Claude Code's bridge
// sends an "ExitPlanMode" permission request: one connection each, waiting for the answer.
#include <string>

namespace PlanLoad {

// A plan of about `bytes` bytes of ordinary Markdown: headings, numbered steps with inline
// code and strong text, a code block now and then; `seed` makes each plan differ.
std::string markdown(size_t bytes, int seed = 0);

// A plan of a heading "# Plan `seed`" and `lines` short lines "step N of something", as a
// planner that repeats itself writes them.
std::string steps(int lines, int seed);

// A list of `levels` items, each indented one level deeper than the one before.
std::string nestedList(int levels);

// Connects to `socketPath` and writes the whole request for `plan` in `session`; the open
// connection, or -1 when it could not connect or the application closed it before the whole
// request was written. Blocks while the application reads.
int send(const std::string& socketPath, const std::string& session, const std::string& plan);

// Whether the application has closed `fd` (its end of the stream, or a reset) without
// answering it.
bool closedByApplication(int fd);

}  // namespace PlanLoad
