#pragma once

#include <sys/resource.h>

// The process's limit on open files. Many agents may wait on the socket at once, each on a
// connection of its own, and the usual soft limit of 1,024 is far below what the system allows.
namespace OpenFileLimit {

// Raises the soft limit to the hard one and gives the soft limit now in force (the old one
// when it cannot be raised). Call once, before any thread starts.
rlim_t raiseToHardLimit();

}  // namespace OpenFileLimit
