#include "Harness/GLibSessionBus.h"

#include <gio/gio.h>

#include <chrono>
#include <thread>

bool waitUntilGLibSessionBusIsLive(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const bool closed = bus && g_dbus_connection_is_closed(bus);
    if (bus) {
      // One made here is dropped with the last reference below; the bus going later must
      // not end the test process.
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_object_unref(bus);
    }
    if (!closed) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
