#pragma once

#include <QtGlobal>

// Whether an agent's process still runs, asked with signal 0 (nothing is delivered).
namespace ProcessLiveness {

// True only when the system says there is no such process (ESRCH). A process of another
// user (EPERM), any other failure and a pid of 0 or less count as alive: a session is never
// dropped on a guess. Any thread.
bool isGone(qint32 pid);

}  // namespace ProcessLiveness
