#!/usr/bin/python3
"""A screensaver on the session bus that floods its watchers, for the application's tests.

It owns org.freedesktop.ScreenSaver at /org/freedesktop/ScreenSaver, answers GetActive with its
state, and once it has the name sends ActiveChanged --count times, --per-second of them a second
(as fast as the bus takes them when 0), turning active and back each time; it ends inactive,
prints "done" and keeps the name until it is stopped.
"""
import argparse
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.ScreenSaver"


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.active = False

    @dbus.service.method(NAME, out_signature="b")
    def GetActive(self):
        return self.active

    @dbus.service.signal(NAME, signature="b")
    def ActiveChanged(self, active):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=20000)
    parser.add_argument("--per-second", type=int, default=0)
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    saver = ScreenSaver(bus)
    name = dbus.service.BusName(NAME, bus)

    sent = 0
    # Sent in batches of a hundredth of a second's worth.
    batch = max(1, args.per_second // 100) if args.per_second else args.count

    def storm():
        nonlocal sent
        for _ in range(min(batch, args.count - sent)):
            saver.active = sent % 2 == 0 and sent + 1 < args.count
            saver.ActiveChanged(saver.active)
            sent += 1
        bus.flush()
        if sent < args.count:
            return True
        print("done", flush=True)
        return False

    if args.per_second:
        GLib.timeout_add(10, storm)
    else:
        GLib.idle_add(storm)
    loop = GLib.MainLoop()
    loop.run()
    del name


if __name__ == "__main__":
    sys.exit(main())
