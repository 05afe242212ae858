#pragma once

#include <chrono>

// The last guard of quitting: once started, the process ends with status 0 after `grace`,
// even when a destructor still waits on a worker thread (a pool's waitForDone, a thread's
// join) or a stuck helper. Everything that matters is written before the event loop ends, so
// what this cuts short is only the waiting.
//
// Any thread; only the first call counts.
namespace QuitDeadline {

void start(std::chrono::milliseconds grace);

}  // namespace QuitDeadline
