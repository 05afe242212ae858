#pragma once

#include <chrono>
#include <string>
#include <vector>

// A session or system bus that takes connections and never answers (its daemon stopped or
// stuck) would hold every D-Bus call of the start, Qt's own included: its accessibility bridge
// asks for the session bus when the first window is shown. Such a bus is set aside before
// anything uses D-Bus, and the application goes on as it does without a bus.
namespace SilentBuses {

// How long a bus has to answer at the start; a live one answers in a few milliseconds.
constexpr std::chrono::milliseconds kAnswerWithin{2000};

// What this process, Qt and GLib are given for a bus set aside: an address no library can
// connect to, which fails at once (an unset session address would be autolaunched instead).
constexpr char kSetAsideAddress[] = "disabled:";

// Call before the application object exists and before anything uses D-Bus, while no other
// thread reads the environment. Checks the session and the system bus at once, each within
// kAnswerWithin, and gives each that does not answer kSetAsideAddress in the environment (its
// own programs inherit it); says so in the log. Returns the names ("session", "system") of
// the buses set aside. Buses that answer, or that are absent, are left as they are.
std::vector<std::string> setAside(std::chrono::milliseconds within = kAnswerWithin);

}  // namespace SilentBuses
