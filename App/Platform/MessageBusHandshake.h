#pragma once

#include <chrono>
#include <string>

// Whether a D-Bus message bus answers, asked as a client starts: connect, authenticate
// (EXTERNAL, as the user this process runs as) and say Hello, all within a deadline. A bus
// daemon that is stopped or stuck takes the connection and then never answers; the D-Bus
// libraries wait on it without end, which nothing in a start may do.
//
// Plain POSIX sockets, no library state: the answer says nothing of what the libraries would
// do afterwards, only whether the bus is alive now. Any thread.
namespace MessageBusHandshake {

enum class Answer {
  answered,     // the bus replied to Hello, or refused the authentication: it is alive
  silent,       // connected, and the bus did not finish the handshake within the deadline
  unreachable,  // nothing listens at the address (the libraries fail fast there too)
  unchecked,    // an address form not tried here (autolaunch:, launchd:, nonce-tcp:, …)
};

// Tries the address's entries in turn, as the libraries do ("unix:path=…;tcp:host=…"), up to
// the first one that connects, and judges the bus there; the whole check takes at most
// `within` (plus a name look-up for a tcp host).
Answer check(const std::string& address, std::chrono::milliseconds within);

}  // namespace MessageBusHandshake
