#pragma once

#include <memory>

#include "Platform/EdsSession.h"

// The session with evolution-data-server through libecal, on the session bus this process
// was started with. libecal runs on a thread of its own with its own GLib main context: the
// source registry, one client per enabled calendar and task list, and a live view per client
// whose changes are reported through onEventsChanged and onTasksChanged. Each request is done
// on that thread and its answer is posted to the main thread; the main thread never waits for
// D-Bus. A store that is not running (also a registry without its calendar factory) answers
// nothing and is asked again at the next request. So does a store that is there but does not
// answer (stopped, stuck): its services are pinged before they are relied on, each call waits
// a few seconds at most instead of the bus's 25 s, and once one calendar's call runs out of
// time the fetch answers without asking the others. The store's services are followed on the
// bus: when one ends (an update, a crash) its clients are dropped, and when one starts or
// comes back both change callbacks run, so the views reconnect at once.
//
// Main thread only (the calls); destroying the session stops its thread after the request
// that is running, and no answer is delivered afterwards.
std::shared_ptr<EdsSession> makeLibecalSession();
