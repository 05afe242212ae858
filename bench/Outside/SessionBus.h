#pragma once

// A session bus of the benchmark's own (dbus-daemon), for a player and the application to
// meet on; it ends with the object.
#include <memory>
#include <string>

#include "Child.h"

class SessionBus {
 public:
  SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Its address; empty when the daemon did not start.
  const std::string& address() const { return address_; }
  // `environment` with this bus as the session bus and as the system bus.
  Environment on(Environment environment) const;

 private:
  std::unique_ptr<Child> daemon_;
  std::string address_;
};
