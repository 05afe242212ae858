#pragma once

// GLib shares one session-bus connection per process, and code that links libecal reaches
// its bus through it. A connection to an earlier test's bus, now gone, stays shared (closed)
// until the last of that test's objects lets go of it, which may happen later on a thread of
// their own. Waits until GLib would hand out a live connection, to the bus that
// DBUS_SESSION_BUS_ADDRESS names now; false when the old one is still held after `timeoutMs`.
bool waitUntilGLibSessionBusIsLive(int timeoutMs = 30000);
