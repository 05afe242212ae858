/*
 * Starts a private dbus-daemon and keeps the address it prints on descriptor 3, for on() to put
 * into an environment.
 */
#include "SessionBus.h"

SessionBus::SessionBus()
    : daemon_(Child::start({"dbus-daemon", "--session", "--nofork", "--print-address=3"},
                           currentEnvironment(),
                           {.log = {}, .pipeStdin = false, .extraPipe = true})) {
  if (!daemon_) return;
  address_ = daemon_->readExtraLine(10000);
  // The newline ends the printed line and is no part of the address.
  if (!address_.empty() && address_.back() == '\n') address_.pop_back();
}

Environment SessionBus::on(Environment environment) const {
  environment["DBUS_SESSION_BUS_ADDRESS"] = address_;
  environment["DBUS_SYSTEM_BUS_ADDRESS"] = address_;
  return environment;
}
