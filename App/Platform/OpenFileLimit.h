#pragma once

#include <sys/resource.h>

// The process's limit on open files. Many agents may wait on the socket at once, each on a
// connection of its own, and the usual soft limit of 1,024 is far below what the system allows.
// The limit may also change while the process runs (`prlimit --pid`), so it is read where it
// matters rather than kept.
namespace OpenFileLimit {

// Raises the soft limit to the hard one and gives the soft limit now in force (the old one
// when it cannot be raised). Call once, before any thread starts.
rlim_t raiseToHardLimit();

// The soft limit in force now; a large number when there is none or it cannot be read.
rlim_t current();

// How many agent connections fit under a soft limit of `softLimit`: what is left after a
// reserve for everything else (the display, the buses, files, helpers, and the wake-up
// descriptors GLib and Qt make for every new thread, which they cannot do without).
int agentConnections(rlim_t softLimit);

}  // namespace OpenFileLimit
