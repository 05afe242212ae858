#pragma once

#include <QString>

#include "Shared/ZizoduProtocol.h"

// The herdr attempt of the terminal jumper.
namespace TerminalJumper {

// Runs `herdr agent focus <pane>` and gives it 3 s from the start, in total; true when it
// exited with status 0.
// The program is the context's HERDR_BIN_PATH when its environment has one (false unless that
// names an executable file), else the first executable herdr in /opt/homebrew/bin,
// /usr/local/bin, ~/.local/bin and ~/.cargo/bin. The child gets this process's environment
// with the context's HERDR_SOCKET_PATH and HERDR_SESSION, and its output goes to the null
// device. A child still running at the deadline is killed. Blocks; not on the main thread.
bool focusHerdr(const QString& pane, const ProcessContext& context);

}  // namespace TerminalJumper
