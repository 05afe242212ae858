#pragma once

// A round trip through the window manager's own X connection: the manager, as the owner of
// the WM_S<n> selection, is asked for that selection's timestamp, and its answer is awaited.
// Once it came, the server has read requests that the manager sent after everything it had
// sent before. mutter takes a focus change for the echo of its own last one as long as its
// connection sent the server nothing since: a focus change of ours that must count follows
// such a round trip. Main thread only.
namespace WindowManagerRoundTrip {

// Asks on a connection of its own to the application's display and waits up to `ms` for the
// answer. False on time-out, without a window manager, or when the display cannot be opened.
// A manager that left a question unanswered is not asked again until its answer has come.
bool run(int ms);

}  // namespace WindowManagerRoundTrip
