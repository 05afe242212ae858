#pragma once

#include <functional>
#include <string>

// Named pipes and devices where programs expect ordinary files, and a guard for code that
// might wait on them.
namespace SpecialFiles {

// Makes a named pipe at `path`, creating missing parent folders. False on failure.
bool makeFifo(const std::string& path);

// Makes `path` a symbolic link to the character device /dev/null, creating missing parent
// folders. False on failure.
bool linkToNullDevice(const std::string& path);

// Opens the pipe's write end and closes it again: a reader that waits in open() for a writer
// goes on and finds the pipe empty. Lets a test end that found its subject stuck there.
void releaseReaders(const std::string& fifo);

// Runs `call` on a thread of its own and tells whether it returned within `limitMs`. A call
// still running then is taken to be stuck opening the pipe at `fifo`: the guard opens the
// pipe's other end, which lets such an open return, and waits for the thread, so that the
// test fails instead of hanging.
bool returnsWithoutWaiting(const std::string& fifo, const std::function<void()>& call,
                           int limitMs = 10000);

}  // namespace SpecialFiles
